// Counts the system calls one thread makes: the thread that calls
// SystemCallTrap::Watch runs from then on under a seccomp filter that traps
// every system call but the two the trap itself needs (the handler's
// return, and the handler's own replay of the trapped call), and the SIGSYS
// handler counts what it trapped. The replay leaves the thread's calls as
// they were, so that it ends as any thread does (a sanitizer's runtime, for
// one, needs system calls then). A filter cannot be taken off: watch a
// thread made for the purpose.
//
// Linux on x86_64 only (kCanTrapSystemCalls); elsewhere Watch answers false.
// One trap at a time in a process: the handler and its counts are the
// process's.
#pragma once

#include <signal.h>

#include <string>

namespace testhost {

#if defined(__linux__) && defined(__x86_64__)
inline constexpr bool kCanTrapSystemCalls = true;
#else
inline constexpr bool kCanTrapSystemCalls = false;
#endif

class SystemCallTrap {
public:
    // [test thread] Installs the SIGSYS handler for the process, the count
    // at zero; the destructor puts the previous handler back. Join the
    // watched thread first.
    SystemCallTrap();
    ~SystemCallTrap();
    SystemCallTrap(const SystemCallTrap&) = delete;
    SystemCallTrap& operator=(const SystemCallTrap&) = delete;

    // [the watched thread] Installs the filter on the calling thread and
    // starts counting. False when the handler or the filter could not be
    // installed (nothing is counted then).
    bool Watch();
    // [the watched thread] The control: makes a plain system call, and
    // answers whether the trap counted it (and exactly it).
    bool TrapsAPlainCall();
    // [any thread] Counting off; the count stays.
    void Stop();

    // [any thread] Calls trapped while counting; the numbers of the first
    // `first` of them (at most 16), separated by spaces.
    int count() const;
    std::string numbers(int first) const;

private:
    bool handled_ = false;
    struct sigaction previous_ = {};
};

}  // namespace testhost
