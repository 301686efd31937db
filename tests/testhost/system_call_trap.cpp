#include "testhost/system_call_trap.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>

#if defined(__linux__) && defined(__x86_64__)
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>
#endif

namespace testhost {
namespace {

constexpr int kKeptNumbers = 16;
std::atomic<bool> gCounting{false};
std::atomic<int> gTrapped{0};
std::atomic<long> gNumbers[kKeptNumbers];  // the first trapped calls' numbers

#if defined(__linux__) && defined(__x86_64__)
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

}  // namespace

SystemCallTrap::SystemCallTrap() {
    gCounting.store(false);
    gTrapped.store(0);
#if defined(__linux__) && defined(__x86_64__)
    struct sigaction trap = {};
    trap.sa_sigaction = OnTrappedCall;
    trap.sa_flags = SA_SIGINFO;
    sigemptyset(&trap.sa_mask);
    handled_ = sigaction(SIGSYS, &trap, &previous_) == 0;
#endif
}

SystemCallTrap::~SystemCallTrap() {
    Stop();
    if (handled_) sigaction(SIGSYS, &previous_, nullptr);
}

bool SystemCallTrap::Watch() {
#if defined(__linux__) && defined(__x86_64__)
    if (!handled_) return false;
    // One signal before the filter, which the handler ignores: a runtime
    // that wraps signal handlers (ThreadSanitizer's) sets up its state for
    // this thread then, with system calls of its own.
    raise(SIGSYS);
    if (!TrapEverySystemCall()) return false;
    gCounting.store(true);
    return true;
#else
    return false;
#endif
}

bool SystemCallTrap::TrapsAPlainCall() {
#if defined(__linux__) && defined(__x86_64__)
    const int before = gTrapped.load();
    syscall(SYS_getppid);
    return gTrapped.load() == before + 1;
#else
    return false;
#endif
}

void SystemCallTrap::Stop() { gCounting.store(false); }

int SystemCallTrap::count() const { return gTrapped.load(); }

std::string SystemCallTrap::numbers(int first) const {
    std::string text;
    const int count = std::min(first, gTrapped.load());
    for (int i = 0; i < count && i < kKeptNumbers; ++i) {
        if (!text.empty()) text += ' ';
        text += std::to_string(gNumbers[i].load());
    }
    return text;
}

}  // namespace testhost
