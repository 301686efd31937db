// The three calls a host makes on its audio thread (setParameter,
// getParameter, processReplacing) make no system call once the instance is
// warm, through the built binary: the thread that makes them runs under a
// seccomp filter that traps every system call but the two the trap itself
// needs (the handler's return, and the handler's own replay of the trapped
// call), and the SIGSYS handler counts what it trapped. The replay leaves
// the thread's calls as they were, so that it ends as any thread does
// (a sanitizer's runtime, for one, needs system calls then).
// Linux on x86_64 only.
#include <errno.h>
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "testhost/isolated_store.h"
#include "testhost/plugin_loader.h"
#include "testhost/recording_host.h"
#include "testhost/tardimark.h"

namespace testhost {
namespace {

#if defined(__x86_64__)
// Makes system call `number` with the six arguments; the call's instruction
// ends at ReplayReturn, the one place the filter lets calls through.
extern "C" long ReplaySystemCall(long number, long a, long b, long c, long d, long e, long f);
extern "C" const char ReplayReturn[];
asm(R"(
    .text
    .type ReplaySystemCall, @function
ReplaySystemCall:
    movq %rdi, %rax
    movq %rsi, %rdi
    movq %rdx, %rsi
    movq %rcx, %rdx
    movq %r8, %r10
    movq %r9, %r8
    movq 8(%rsp), %r9
    syscall
ReplayReturn:
    ret
    .size ReplaySystemCall, .-ReplaySystemCall
)");
#endif

constexpr int kKeptNumbers = 16;
std::atomic<bool> gCounting{false};
std::atomic<int> gTrapped{0};
std::atomic<long> gNumbers[kKeptNumbers];  // the first trapped calls' numbers

#if defined(__x86_64__)
// Counts the trapped call while counting is on, then makes it after all and
// hands its result back, as if it had never been trapped. Any other SIGSYS
// is let be.
void OnTrappedCall(int, siginfo_t* info, void* context) {
    constexpr int kFromSeccomp = 1;  // si_code of a trapped call (SYS_SECCOMP)
    if (info->si_code != kFromSeccomp) return;
    if (gCounting.load(std::memory_order_relaxed)) {
        const int index = gTrapped.fetch_add(1, std::memory_order_relaxed);
        if (index < kKeptNumbers)
            gNumbers[index].store(info->si_syscall, std::memory_order_relaxed);
    }
    greg_t* r = static_cast<ucontext_t*>(context)->uc_mcontext.gregs;
    r[REG_RAX] = ReplaySystemCall(info->si_syscall, r[REG_RDI], r[REG_RSI], r[REG_RDX], r[REG_R10],
                                  r[REG_R8], r[REG_R9]);
}

// From here on, every system call of the calling thread raises SIGSYS but
// rt_sigreturn (the handler's return) and the handler's replay.
bool TrapEverySystemCall() {
    const auto replay = reinterpret_cast<std::uint64_t>(ReplayReturn);
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_rt_sigreturn, 5, 0),
        // The instruction pointer after the call, low half then high half.
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, instruction_pointer)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(replay), 0, 2),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, instruction_pointer) + 4),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(replay >> 32), 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) == 0;
}
#endif

std::string Numbers(int count) {
    std::string text;
    for (int i = 0; i < count && i < kKeptNumbers; ++i)
        text += std::to_string(gNumbers[i].load()) + " ";
    return text;
}

TEST(AudioThread, MakesNoSystemCallOnceWarm) {
#if !defined(__x86_64__)
    GTEST_SKIP() << "the filter and the handler are written for x86_64";
#else
    IsolatedStore store;
    PluginLibrary lib = OpenTardimark();
    ASSERT_TRUE(lib.loaded()) << lib.error();
    RecordingHost host;
    AEffect* e = lib.main()(RecordingHost::callback());
    ASSERT_NE(e, nullptr);
    constexpr VstInt32 kFrames = 64;
    std::vector<float> in(2 * kFrames, 0.25f), out(in.size());
    float* inputs[2] = {in.data(), in.data() + kFrames};
    float* outputs[2] = {out.data(), out.data() + kFrames};

    // The warm-up: opened, resumed, each parameter set once, one block.
    Dispatch(e, effOpen);
    Dispatch(e, effSetSampleRate, 0, 0, nullptr, 48000.0f);
    Dispatch(e, effSetBlockSize, 0, kFrames);
    Dispatch(e, effMainsChanged, 0, 1);
    for (VstInt32 index = 0; index < param::kCount; ++index) e->setParameter(e, index, 0.5f);
    e->processReplacing(e, inputs, outputs, kFrames);

    struct sigaction trap = {}, previous = {};
    trap.sa_sigaction = OnTrappedCall;
    trap.sa_flags = SA_SIGINFO;
    sigemptyset(&trap.sa_mask);
    ASSERT_EQ(sigaction(SIGSYS, &trap, &previous), 0);
    constexpr int kRounds = 7000;  // three calls each
    bool filtered = false;
    int trappedInCalls = -1, trappedInAll = -1;
    float last[param::kCount] = {};
    std::thread audio([&] {
        // One signal before the filter, which the handler ignores: a runtime
        // that wraps signal handlers (ThreadSanitizer's) sets up its state
        // for this thread then, with system calls of its own.
        raise(SIGSYS);
        filtered = TrapEverySystemCall();
        if (!filtered) return;
        gCounting.store(true);
        for (int round = 0; round < kRounds; ++round) {
            const auto index = static_cast<VstInt32>(round % param::kCount);
            const float value = static_cast<float>(round % 101) / 100.0f;
            e->setParameter(e, index, value);
            last[index] = e->getParameter(e, index);
            e->processReplacing(e, inputs, outputs, kFrames);
        }
        trappedInCalls = gTrapped.load();
        // The control: the filter traps a plain call on this thread.
        syscall(SYS_getppid);
        trappedInAll = gTrapped.load();
        gCounting.store(false);
    });
    audio.join();
    sigaction(SIGSYS, &previous, nullptr);

    ASSERT_TRUE(filtered) << "no seccomp filter could be installed";
    EXPECT_EQ(trappedInAll, trappedInCalls + 1) << "the filter did not trap the control call";
    EXPECT_EQ(trappedInCalls, 0) << "system calls made, numbers: " << Numbers(trappedInCalls);

    // What was set reaches the store all the same, from another thread.
    EXPECT_EQ(Dispatch(e, effClose), 1);
    EXPECT_EQ(IsolatedStore::Bits("Seconds"), BitsOf(last[param::kSeconds]));
    EXPECT_EQ(IsolatedStore::Bits("SamplesOrSeconds"), BitsOf(last[param::kSamplesOrSeconds]));
#endif
}

}  // namespace
}  // namespace testhost
