// The three calls a host makes on its audio thread (setParameter,
// getParameter, processReplacing) make no system call once the instance is
// warm, through the built binary: the thread that makes them runs under a
// seccomp filter that traps every system call but the two the trap and the
// thread's end need, and the SIGSYS handler counts what it trapped.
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
#include <string>
#include <thread>
#include <vector>

#include "testhost/isolated_store.h"
#include "testhost/plugin_loader.h"
#include "testhost/recording_host.h"
#include "testhost/tardimark.h"

namespace testhost {
namespace {

constexpr int kKeptNumbers = 16;
std::atomic<bool> gCounting{false};
std::atomic<int> gTrapped{0};
std::atomic<long> gNumbers[kKeptNumbers];  // the first trapped calls' numbers

// The trapped call is not made; it answers ENOSYS. Makes no system call.
void OnTrappedCall(int, siginfo_t* info, void* context) {
    if (gCounting.load(std::memory_order_relaxed)) {
        const int index = gTrapped.fetch_add(1, std::memory_order_relaxed);
        if (index < kKeptNumbers)
            gNumbers[index].store(info->si_syscall, std::memory_order_relaxed);
    }
    static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RAX] = -ENOSYS;
}

// From here on, every system call of the calling thread but rt_sigreturn
// (the handler's return) and exit (the thread's end) raises SIGSYS.
bool TrapEverySystemCall() {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_rt_sigreturn, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_exit, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) == 0;
}

std::string Numbers(int count) {
    std::string text;
    for (int i = 0; i < count && i < kKeptNumbers; ++i)
        text += std::to_string(gNumbers[i].load()) + " ";
    return text;
}

TEST(AudioThread, MakesNoSystemCallOnceWarm) {
#if !defined(__x86_64__)
    GTEST_SKIP() << "the filter and the handler are written for x86_64";
#endif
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
}

}  // namespace
}  // namespace testhost
