// The process's key cache of the file-backed registry, and every rule for
// the threads that share it.
//
// Entries. One per key path the process has opened, in a fixed table of
// kMaxKeys, never removed, so that a handle is a plain pointer that stays
// valid until unload; entries are claimed with an atomic counter, published
// with a release store and looked up without a lock. Past the table's
// capacity (a host that points XDG_CONFIG_HOME at ~85 directories in one
// process fills it; each adds three keys) a key is opened uncached: an entry
// allocated for that handle alone and freed when it is closed, known by its
// handle through a list under a spin lock held for the list's walk. An
// uncached key never keeps its store open.
//
// Cached stores. A table entry may hold its key's store file open, with the
// slots of up to kCachedValues names of up to kCachedNameMax bytes that this
// process wrote, for rewrites in place (core/cached_write.h). Longer names,
// a key's further names and every name of an uncached key take the locked
// write (core/locked_write.h) each time.
//
// Threads. Any number of threads may call at once.
// - A rewrite in place counts itself in the entry's `users` while it reads
//   the cached state and writes, and goes ahead only while `generation` is
//   even. It never waits.
// - Only the holder of the change right, one thread in the process at a
//   time, changes cached state (the descriptor, its identity, the slots): it
//   makes `generation` odd, waits for `users` to drain, changes, and makes
//   `generation` even again. The right is only ever tried, never waited
//   for: a thread that finds it taken writes uncached. The wait for users is
//   bounded (about 100 ms; each rewrite is a few system calls): when it runs
//   out, the change is given up and nothing is cached.
// Fork. A child has only the thread that forked; the counts and the change
// right held by the parent's other threads would never be dropped in it. A
// pthread_atfork child handler, registered when the library is loaded (and
// dropped by the C library when it is unloaded), resets them: `users` 0, the change right and the
// uncached list's lock free, and an entry caught in the middle of a change loses its cached slots.
// The descriptors stay (each is the parent's open file, and a rewrite in place checks it before it
// writes). Unload. The cached store descriptors are closed when the library is unloaded, as a
// change closes them: only when the change right is free, each once its users have drained (bounded
// as above; a descriptor whose users do not drain stays open).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "core/file_registry.h"
#include "core/key_paths.h"
#include "core/value_store.h"

namespace fileregistry {

inline constexpr std::uint32_t kMaxKeys = 256;
inline constexpr std::uint32_t kCachedValues = 16;
inline constexpr std::size_t kCachedNameMax = 64;

struct CachedValue {
    std::uint32_t nameLength = 0;
    char name[kCachedNameMax] = {};
    valuestore::Slot slot;
};

struct Key {
    std::atomic<bool> ready{false};
    bool cached = true;  // false: an uncached key, freed when closed
    KeyPath path;
    std::atomic<std::uint32_t> generation{0};
    std::atomic<std::uint32_t> users{0};
    std::atomic<int> store{-1};
    std::atomic<std::uint64_t> storeSize{0};  // the store's size when the slots were found
    // The store's identity: the file at the key's path must still be this
    // one, and a descriptor number that the host closed behind our back and
    // reused for another file must not be written or closed.
    std::atomic<std::uint64_t> storeDevice{0};
    std::atomic<std::uint64_t> storeInode{0};
    // CLOCK_MONOTONIC nanoseconds before which the locked write is skipped,
    // after the store's lock could not be had.
    std::atomic<std::int64_t> lockRetryAfter{0};
    std::atomic<std::uint32_t> valueCount{0};
    CachedValue values[kCachedValues];
};

// The key of a handle that OpenKeyEntry answered and that is still open;
// null for anything else. [any host thread] blocks: for a handle outside
// the table, the uncached list's spin lock.
Key* KeyOf(HKEY handle) noexcept;

// The cached key at `path`, if the process has one. [any host thread]
Key* FindCachedKey(const KeyPath& path) noexcept;

// The key at `path`: the cached one, a new table entry, or past the table's
// capacity an uncached key. Null only when an uncached key cannot be
// allocated. Two threads adding the same path at once make two entries,
// both valid. [any host thread] blocks: past the capacity, one allocation
// and the uncached list's spin lock.
Key* OpenKeyEntry(const KeyPath& path) noexcept;

// Frees an uncached key; a cached one stays. False when `handle` is not an
// open key. [any host thread] blocks: as KeyOf, and one free.
bool CloseKeyEntry(HKEY handle) noexcept;

// The change right (see Threads above). [any host thread]
bool TryTakeChangeRight() noexcept;
void ReleaseChangeRight() noexcept;

// A rewrite in place of a cached key: counted in `users`; true when no change
// is under way and the cached state may be used. LeaveRewrite follows
// either way. [any host thread] never waits.
bool EnterRewrite(Key& key) noexcept;
void LeaveRewrite(Key& key) noexcept;

// A change of a cached key's state, by the holder of the change right:
// false, with nothing begun, when rewrites in progress did not drain in
// time. EndChange follows a true answer. [any host thread] blocks: yields
// until the key's rewrites in progress end, for at most about 100 ms.
bool BeginChange(Key& key) noexcept;
void EndChange(Key& key) noexcept;

// CLOCK_MONOTONIC in nanoseconds.
std::int64_t MonotonicNs() noexcept;

}  // namespace fileregistry
