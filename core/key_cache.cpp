#include "core/key_cache.h"

#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <new>

namespace fileregistry {
namespace {

constexpr std::int64_t kDrainLimitNs = 100 * 1000 * 1000;

Key gKeys[kMaxKeys];
std::atomic<std::uint32_t> gKeysClaimed{0};
// The change right; only ever tried.
std::atomic_flag gChangeRight = ATOMIC_FLAG_INIT;

// An uncached key, in a singly linked list of the open ones.
struct UncachedKey {
    Key key;
    UncachedKey* next = nullptr;
};
UncachedKey* gUncached = nullptr;
// Held for a walk or change of the list.
std::atomic_flag gUncachedLock = ATOMIC_FLAG_INIT;

void LockUncached() noexcept {
    while (gUncachedLock.test_and_set(std::memory_order_acquire)) sched_yield();
}
void UnlockUncached() noexcept { gUncachedLock.clear(std::memory_order_release); }

std::uint32_t ClaimedKeys() noexcept {
    const std::uint32_t claimed = gKeysClaimed.load(std::memory_order_acquire);
    return claimed < kMaxKeys ? claimed : kMaxKeys;
}

// Waits, bounded, for the key's rewrites in progress to end.
bool Drain(Key& key) noexcept {
    const std::int64_t deadline = MonotonicNs() + kDrainLimitNs;
    while (key.users.load(std::memory_order_seq_cst) != 0) {
        if (MonotonicNs() > deadline) return false;
        sched_yield();
    }
    return true;
}

// In the child after fork: only this thread exists, so whatever the
// parent's other threads held is dropped here. Atomic stores only.
void ResetInChild() noexcept {
    for (std::uint32_t i = 0, claimed = ClaimedKeys(); i < claimed; ++i) {
        Key& key = gKeys[i];
        key.users.store(0, std::memory_order_relaxed);
        const std::uint32_t generation = key.generation.load(std::memory_order_relaxed);
        if ((generation & 1) != 0) {
            // Caught in the middle of a change: what it had changed so far
            // is not trusted. The slots go; the descriptor is checked
            // against its identity before any use.
            key.valueCount.store(0, std::memory_order_relaxed);
            key.generation.store(generation + 1, std::memory_order_relaxed);
        }
    }
    gChangeRight.clear(std::memory_order_relaxed);
    gUncachedLock.clear(std::memory_order_relaxed);
}

void ChildAfterFork() { ResetInChild(); }

// Registers the fork handler at load and closes the cached store
// descriptors at unload (a host that loads and unloads the plug-in would
// otherwise keep one per load). At unload no instance exists; at process
// exit a thread may still be writing, so the descriptors are taken away as a
// change would, and only when no change is under way. [library load/unload]
struct CacheLifetime {
    CacheLifetime() noexcept { pthread_atfork(nullptr, nullptr, &ChildAfterFork); }
    CacheLifetime(const CacheLifetime&) = delete;
    CacheLifetime& operator=(const CacheLifetime&) = delete;
    ~CacheLifetime() {
        if (!TryTakeChangeRight()) return;
        for (std::uint32_t i = 0, claimed = ClaimedKeys(); i < claimed; ++i) {
            Key& key = gKeys[i];
            const int fd = key.store.load(std::memory_order_relaxed);
            if (fd < 0 || !BeginChange(key)) continue;
            // Only our own file: a number the host reused is not ours to close.
            struct stat info;
            if (fstat(fd, &info) == 0 &&
                static_cast<std::uint64_t>(info.st_dev) ==
                    key.storeDevice.load(std::memory_order_relaxed) &&
                static_cast<std::uint64_t>(info.st_ino) ==
                    key.storeInode.load(std::memory_order_relaxed)) {
                close(fd);
            }
            key.store.store(-1, std::memory_order_relaxed);
            key.valueCount.store(0, std::memory_order_relaxed);
            EndChange(key);
        }
        ReleaseChangeRight();
    }
};
CacheLifetime gCacheLifetime;

}  // namespace

std::int64_t MonotonicNs() noexcept {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 * 1000 * 1000 + now.tv_nsec;
}

Key* KeyOf(HKEY handle) noexcept {
    const auto raw = reinterpret_cast<std::uintptr_t>(handle);
    const auto first = reinterpret_cast<std::uintptr_t>(&gKeys[0]);
    const auto end = reinterpret_cast<std::uintptr_t>(&gKeys[kMaxKeys]);
    if (raw >= first && raw < end) {
        if ((raw - first) % sizeof(Key) != 0) return nullptr;
        Key& key = gKeys[(raw - first) / sizeof(Key)];
        return key.ready.load(std::memory_order_acquire) ? &key : nullptr;
    }
    Key* found = nullptr;
    LockUncached();
    for (UncachedKey* node = gUncached; node != nullptr; node = node->next) {
        if (reinterpret_cast<std::uintptr_t>(&node->key) == raw) {
            found = &node->key;
            break;
        }
    }
    UnlockUncached();
    return found;
}

Key* FindCachedKey(const KeyPath& path) noexcept {
    for (std::uint32_t i = 0, claimed = ClaimedKeys(); i < claimed; ++i) {
        Key& key = gKeys[i];
        if (key.ready.load(std::memory_order_acquire) && key.path.length == path.length &&
            std::memcmp(key.path.text, path.text, path.length) == 0) {
            return &key;
        }
    }
    return nullptr;
}

Key* OpenKeyEntry(const KeyPath& path) noexcept {
    if (Key* key = FindCachedKey(path)) return key;
    // Checked first, so that the counter stops near the limit.
    if (gKeysClaimed.load(std::memory_order_relaxed) < kMaxKeys) {
        const std::uint32_t index = gKeysClaimed.fetch_add(1, std::memory_order_acq_rel);
        if (index < kMaxKeys) {
            Key& key = gKeys[index];
            key.path = path;
            key.ready.store(true, std::memory_order_release);
            return &key;
        }
    }
    auto* node = new (std::nothrow) UncachedKey;
    if (node == nullptr) return nullptr;
    node->key.cached = false;
    node->key.path = path;
    node->key.ready.store(true, std::memory_order_relaxed);
    LockUncached();
    node->next = gUncached;
    gUncached = node;
    UnlockUncached();
    return &node->key;
}

bool CloseKeyEntry(HKEY handle) noexcept {
    const auto raw = reinterpret_cast<std::uintptr_t>(handle);
    const auto first = reinterpret_cast<std::uintptr_t>(&gKeys[0]);
    const auto end = reinterpret_cast<std::uintptr_t>(&gKeys[kMaxKeys]);
    if (raw >= first && raw < end) return KeyOf(handle) != nullptr;
    UncachedKey* found = nullptr;
    LockUncached();
    for (UncachedKey** link = &gUncached; *link != nullptr; link = &(*link)->next) {
        if (reinterpret_cast<std::uintptr_t>(&(*link)->key) == raw) {
            found = *link;
            *link = found->next;
            break;
        }
    }
    UnlockUncached();
    delete found;
    return found != nullptr;
}

bool TryTakeChangeRight() noexcept { return !gChangeRight.test_and_set(std::memory_order_acquire); }

void ReleaseChangeRight() noexcept { gChangeRight.clear(std::memory_order_release); }

bool EnterRewrite(Key& key) noexcept {
    key.users.fetch_add(1, std::memory_order_seq_cst);
    return (key.generation.load(std::memory_order_seq_cst) & 1) == 0;
}

void LeaveRewrite(Key& key) noexcept { key.users.fetch_sub(1, std::memory_order_release); }

bool BeginChange(Key& key) noexcept {
    key.generation.fetch_add(1, std::memory_order_seq_cst);
    if (Drain(key)) return true;
    key.generation.fetch_add(1, std::memory_order_release);
    return false;
}

void EndChange(Key& key) noexcept { key.generation.fetch_add(1, std::memory_order_release); }

}  // namespace fileregistry
