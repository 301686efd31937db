// The locked write of the file-backed registry: every write that cannot be
// a rewrite in place (the first of a name in the process, a larger value,
// a name or key that is not cached, a store deleted, moved, replaced or
// grown since). The store file is opened afresh at the key's path, made
// with the key's directories when missing, locked with its exclusive flock,
// checked to be still the file at the path, and written (core/value_store.h).
//
// The flock is tried without blocking, retried every 0.1 ms for at most
// about 20 ms: a writer holds it for microseconds, and one that is stopped
// must not stop this host. When it cannot be had, locked writes under the
// key are dropped for a second, so that a writer stopped inside its locked
// section costs this process one wait of about 20 ms per second and key.
//
// A store that is not one (its header damaged) is replaced by a new file;
// a store of another version is left alone and the write refused; anything
// but a regular file at the store's name is never followed or removed.
// Each lock is released explicitly before its descriptor is closed: a child
// forked meanwhile holds a copy of the descriptor, which would otherwise
// keep the lock until the child exits.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/file_registry.h"
#include "core/key_cache.h"
#include "core/value_store.h"

namespace fileregistry {

// What a locked write leaves for the cache: the store's descriptor, open
// and unlocked, the name's slot, and the store's size and identity right
// after the write (taken under the lock, so no other writer had appended).
struct KeptStore {
    int fd = -1;
    valuestore::Slot slot;
    std::uint64_t size = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

// Writes the value under the key. On success with `kept` non-null, `kept`
// receives the descriptor, which the caller then owns; with null, it is
// closed. `fileName` is the name's file of the earlier layout, removed
// once the store holds the value. [any host thread] blocks: opens the
// store (making missing directories), takes its flock (see above), a few
// preads and one or two writes; an fstat and an lstat.
LONG WriteLocked(Key& key, const char* name, std::size_t nameLength, const FileName& fileName,
                 DWORD type, const BYTE* data, DWORD size, KeptStore* kept) noexcept;

}  // namespace fileregistry
