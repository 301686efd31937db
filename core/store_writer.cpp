#include "core/store_writer.h"

#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <signal.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "core/stored_defaults.h"

namespace storewriter {
namespace {

// ---- The pending values ----------------------------------------------------
//
// Entries are claimed in table order and never given back (but in a forked
// child, for a claim cut short), so an entry being claimed is followed only
// by free ones, and a name has one entry at most: a thread adds a name only
// after it has compared it with every claimed entry before the free one.

enum : std::uint32_t { kFree = 0, kClaimed = 1, kReady = 2 };

// One cache line, so that a set touches one line of the table.
struct alignas(64) Pending {
    std::atomic<std::uint32_t> state{kFree};
    std::atomic<std::uint32_t> bits{0};  // the latest value's bit pattern
    // Incremented after each store into bits; `written` is its count as of
    // the last store write of the entry (made by one flushing thread at a
    // time). They differ while a value is pending.
    std::atomic<std::uint32_t> sets{0};
    std::atomic<std::uint32_t> written{0};
    // Written by the claiming thread before state turns kReady; read only
    // after state is seen kReady.
    std::uint32_t length = 0;
    char name[kMaxPendingName + 1] = {};
};
static_assert(sizeof(Pending) == 64);

Pending gPending[kPendingNames];

static_assert(std::atomic<std::uint32_t>::is_always_lock_free);

std::uint32_t BitsOf(float value) noexcept {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float ValueOf(std::uint32_t bits) noexcept {
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

bool Holds(const Pending& entry, const char* name, std::size_t length) noexcept {
    return entry.length == length && std::memcmp(entry.name, name, length) == 0;
}

// The name's entry once it is ready, or the free entry where it belongs.
// Null when the table is full, or when a claim by another thread did not end
// within kClaimWaits yields.
Pending* Find(const char* name, std::size_t length, bool& isFree) noexcept {
    isFree = false;
    for (Pending& entry : gPending) {
        for (int waits = 0;; ++waits) {
            const std::uint32_t state = entry.state.load(std::memory_order_acquire);
            if (state == kReady) break;
            if (state == kFree) {
                isFree = true;
                return &entry;
            }
            // Another thread is copying its name in: nanoseconds, unless it
            // was preempted.
            if (waits >= kClaimWaits) return nullptr;
            sched_yield();
        }
        if (Holds(entry, name, length)) return &entry;
    }
    return nullptr;
}

// Stores the value into the name's entry, adding the entry when the name has
// none. False when it cannot be put: the caller writes it itself.
bool Put(const char* name, std::size_t length, std::uint32_t bits) noexcept {
    if (length > kMaxPendingName) return false;
    for (;;) {
        bool isFree = false;
        Pending* entry = Find(name, length, isFree);
        if (entry == nullptr) return false;
        if (!isFree) {
            entry->bits.store(bits, std::memory_order_relaxed);
            entry->sets.fetch_add(1, std::memory_order_seq_cst);
            return true;
        }
        std::uint32_t expected = kFree;
        if (!entry->state.compare_exchange_strong(expected, kClaimed, std::memory_order_acquire,
                                                  std::memory_order_relaxed)) {
            continue;  // another thread claimed it first: compare its name
        }
        entry->length = static_cast<std::uint32_t>(length);
        std::memcpy(entry->name, name, length);
        entry->name[length] = '\0';
        entry->bits.store(bits, std::memory_order_relaxed);
        entry->sets.fetch_add(1, std::memory_order_relaxed);
        entry->state.store(kReady, std::memory_order_seq_cst);
        return true;
    }
}

// ---- Writing ---------------------------------------------------------------

// The C library's static initialiser of a lock spells some null pointers as 0.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wzero-as-null-pointer-constant"
// Held by the one thread that writes pending values to the store: the writer
// thread, or without one the thread that set a value or closed the last user.
pthread_mutex_t gFlushLock = PTHREAD_MUTEX_INITIALIZER;
// Guards the users, the thread's start and its join. Never taken by a setter.
pthread_mutex_t gLifecycle = PTHREAD_MUTEX_INITIALIZER;
#pragma GCC diagnostic pop

// Writes every pending value, each with its latest bits. blocks: a store
// write per pending name, and gFlushLock.
void Flush() noexcept {
    pthread_mutex_lock(&gFlushLock);
    for (Pending& entry : gPending) {
        if (entry.state.load(std::memory_order_seq_cst) != kReady) break;
        const std::uint32_t sets = entry.sets.load(std::memory_order_seq_cst);
        if (sets == entry.written.load(std::memory_order_relaxed)) continue;
        WriteDefaultNow(entry.name, ValueOf(entry.bits.load(std::memory_order_relaxed)));
        entry.written.store(sets, std::memory_order_release);
    }
    pthread_mutex_unlock(&gFlushLock);
}

// ---- The writer thread -----------------------------------------------------

// Whether set values are left to the writer thread: true from just before it
// starts until just after it was joined. Sequentially consistent, as are a
// set's last store into its entry and a flush's reads of it, so that a value
// put while it turns false is seen either by the setter (which then writes
// it) or by the closer's last flush.
std::atomic<bool> gHandOff{false};
std::atomic<bool> gStop{false};
sem_t gWake;  // posted by the closer only: the setters wake nothing
bool gWakeMade = false;

int gUsers = 0;  // opened in this process: a forked child starts from none
// Counts the forks this process has gone through: a user opened before the
// last fork belongs to the parent, and its close leaves the count alone.
std::uint32_t gForks = 0;
bool gRunning = false;  // a writer thread exists and will be joined
pthread_t gThread;
#if !defined(_WIN32)
bool gForkHandled = false;
#endif

// Until the interval has passed or the closer posts. An interruption counts
// as the end of the interval.
void WaitInterval() noexcept {
#if defined(_WIN32)
    timespec deadline{};
    clock_gettime(CLOCK_REALTIME, &deadline);
#else
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
#endif
    deadline.tv_nsec += static_cast<long>(kIntervalMs) * 1000 * 1000;
    if (deadline.tv_nsec >= 1000 * 1000 * 1000) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000 * 1000 * 1000;
    }
#if defined(_WIN32)
    sem_timedwait(&gWake, &deadline);
#else
    sem_clockwait(&gWake, CLOCK_MONOTONIC, &deadline);
#endif
}

void* Run(void*) noexcept {
    for (;;) {
        WaitInterval();
        const bool stopping = gStop.load(std::memory_order_acquire);
        Flush();
        if (stopping) return nullptr;
    }
}

#if !defined(_WIN32)
// In the child, only the forking thread exists: the writer thread and any
// thread that held a lock or was claiming an entry are gone.
void AfterForkInChild() noexcept {
    pthread_mutex_init(&gLifecycle, nullptr);
    pthread_mutex_init(&gFlushLock, nullptr);
    if (gWakeMade) sem_init(&gWake, 0, 0);
    gRunning = false;
    gUsers = 0;
    ++gForks;
    gStop.store(false, std::memory_order_relaxed);
    gHandOff.store(false, std::memory_order_seq_cst);
    for (Pending& entry : gPending) {
        const std::uint32_t state = entry.state.load(std::memory_order_relaxed);
        if (state == kClaimed) {
            entry.length = 0;
            entry.state.store(kFree, std::memory_order_relaxed);
        } else if (state == kReady) {
            entry.written.store(entry.sets.load(std::memory_order_relaxed),
                                std::memory_order_relaxed);
        }
    }
}
#endif

// Under gLifecycle, with no writer thread.
void Start() noexcept {
#if !defined(_WIN32)
    if (!gForkHandled) gForkHandled = pthread_atfork(nullptr, nullptr, AfterForkInChild) == 0;
#endif
    if (!gWakeMade) {
        if (sem_init(&gWake, 0, 0) != 0) return;
        gWakeMade = true;
    }
    while (sem_trywait(&gWake) == 0) {
        // a post the last writer ended before it waited for
    }
    gStop.store(false, std::memory_order_relaxed);
    gHandOff.store(true, std::memory_order_seq_cst);
#if !defined(_WIN32)
    // The writer takes no signal: the host's process-wide signals stay with
    // the host's own threads, and a file size limit lowered while it writes
    // fails that write (EFBIG) instead of raising SIGXFSZ. The new thread
    // inherits this thread's mask, which is put back at once.
    sigset_t all, previous;
    sigfillset(&all);
    const bool masked = pthread_sigmask(SIG_SETMASK, &all, &previous) == 0;
#endif
    gRunning = pthread_create(&gThread, nullptr, Run, nullptr) == 0;
#if !defined(_WIN32)
    if (masked) pthread_sigmask(SIG_SETMASK, &previous, nullptr);
#endif
    if (!gRunning) {
        gHandOff.store(false, std::memory_order_seq_cst);
        Flush();
    }
}

// Under gLifecycle, with a writer thread.
void Stop() noexcept {
    gStop.store(true, std::memory_order_release);
    sem_post(&gWake);
    pthread_join(gThread, nullptr);
    gRunning = false;
    gHandOff.store(false, std::memory_order_seq_cst);
    Flush();  // a value put after the writer's last look
}

}  // namespace

std::uint32_t OpenUser() noexcept {
    pthread_mutex_lock(&gLifecycle);
    ++gUsers;
    if (!gRunning) Start();
    const std::uint32_t forks = gForks;
    pthread_mutex_unlock(&gLifecycle);
    return forks;
}

void CloseUser(std::uint32_t ticket) noexcept {
    pthread_mutex_lock(&gLifecycle);
    if (ticket == gForks && gUsers > 0 && --gUsers == 0 && gRunning) Stop();
    pthread_mutex_unlock(&gLifecycle);
}

void Write(const char* name, float value) noexcept {
    if (!Put(name, std::strlen(name), BitsOf(value))) {
        WriteDefaultNow(name, value);  // the fallback: no entry for this name
        return;
    }
    if (gHandOff.load(std::memory_order_seq_cst)) return;
    Flush();  // no writer thread: this one writes
}

bool PendingValue(const char* name, float& value) noexcept {
    const std::size_t length = std::strlen(name);
    if (length > kMaxPendingName) return false;
    for (const Pending& entry : gPending) {
        if (entry.state.load(std::memory_order_acquire) != kReady) return false;
        if (!Holds(entry, name, length)) continue;
        const std::uint32_t sets = entry.sets.load(std::memory_order_acquire);
        if (sets == entry.written.load(std::memory_order_acquire)) return false;
        value = ValueOf(entry.bits.load(std::memory_order_relaxed));
        return true;
    }
    return false;
}

}  // namespace storewriter
