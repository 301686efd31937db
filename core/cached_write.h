// The rewrite in place of the file-backed registry: a value this process
// wrote before under a cached key (core/key_cache.h), of at most
// valuestore::kSmallData bytes, is written over its slot in the store file
// the key holds open, in one pwrite of at most 64 bytes, taking no lock.
// Before it writes, it checks that
// - the key's path still names the held file (lstat: not removed, moved,
//   or replaced by a rename, even while another link keeps the old file),
//   a regular file of the size it had when the slot was found (no record
//   appended that may hide the slot);
// - the held descriptor is still that file (fstat: a number the host
//   closed and reused for another file is not written);
// - the file is still a store of this version, with the name's record
//   before the slot (two preads: not rewritten in place by another
//   program, with another version or its records in another order);
// - the slot's end is within the process's file size limit (getrlimit: a
//   write past it would raise SIGXFSZ, or be cut short and tear the slot).
// Any check that fails sends the write to the locked write, which then
// remembers what it found.
#pragma once

#include <cstddef>

#include "core/file_registry.h"
#include "core/key_cache.h"
#include "core/locked_write.h"

namespace fileregistry {

// True when the value was rewritten in place; false when it must take the
// locked write. [any host thread] blocks: an lstat, an fstat, a getrlimit,
// two preads and one pwrite; no lock, no wait.
bool RewriteCached(Key& key, const char* name, std::size_t nameLength, DWORD type, const BYTE* data,
                   DWORD size) noexcept;

// Keeps what a locked write left for the rewrites that follow: the store's
// descriptor (taken) and the name's slot. By the holder of the change right
// only. [any host thread] blocks: an fstat of the held descriptor, and when
// the cached state changes a wait for rewrites in progress (bounded, see
// core/key_cache.h) and a close.
void Remember(Key& key, const KeptStore& kept, const char* name, std::size_t nameLength) noexcept;

}  // namespace fileregistry
