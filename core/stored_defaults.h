// The per-user store of remembered values: one 32-bit float per name under
// HKEY_CURRENT_USER\Software\<maker>\<application>, kept as a REG_DWORD
// holding the float's bit pattern. A value set reaches the store through the
// process's store writer (core/store_writer.h), which keeps in memory only
// the values not yet written; reads reach the store afresh, but for those.
// The last write wins across instances and processes.
//
// The key is borrowed until the call returns; its text is the value name.
// Failures are silent: nothing is thrown, logged or returned.
#pragma once

#include "core/cftypes.h"

// The location of the values. The store belongs to the one product: these
// are its vendor's maker key and its application key, kept here so that the
// store needs nothing from the product; the product checks at compile time
// that its identity agrees with them.
inline constexpr char kStoredDefaultsMakerKey[] = "Vantorel";
inline constexpr char kStoredDefaultsApplicationKey[] = "com.vantorel.Tardimark";

// [any host thread] (the product reads at [construction] only) The value
// last set in this process when the store writer has not written it yet
// (core/store_writer.h); else, blocks: synchronous store reads on the
// caller's thread. The stored value, or 0.0 when it is missing, unreadable,
// or its data is not exactly 4 bytes. Creates the first two levels when
// missing, never the application key. On Windows: two key creations, one
// open, one query and the closings. On Linux: the key handles come from the
// process's key cache after the first call (which makes missing
// directories), the application key's directory is looked up with one stat,
// and the store file is opened, read with pread and closed on every call; no
// lock is taken.
float ReadDefault(const CFString* key) noexcept;

// [any host thread] Hands the value to the store writer (core/store_writer.h)
// while one runs, the product's instances being its users: an atomic store
// and an atomic increment, no system call, no lock, no allocation (the first set of a name in the
// process may yield to a thread claiming a table entry). The writer stores
// the value's bit pattern unchanged, creating any missing level. blocks:
// without a writer running, and for a name the writer's table cannot hold,
// one synchronous store write on the caller's thread (WriteDefaultNow).
void WriteDefault(const CFString* key, float value) noexcept;

// [the store writer's thread, or a thread writing without it] blocks: one
// synchronous store write of the value under the name (terminated, borrowed
// until the call returns). On Windows: three key creations, one value write
// and three closings, each a registry call. On Linux, a name this process
// has written before is rewritten with one fstat, one pread of its record
// header and one pwrite of at most 64 bytes into the already open store
// file; the first write of a name in the process (or a write after the store
// file was deleted, replaced or grew, or was rewritten in place with its
// records elsewhere) opens the store file, makes missing directories, and
// takes the file's flock, tried without blocking and retried with 0.1 ms
// sleeps for at most about 20 ms (core/file_registry.h).
void WriteDefaultNow(const char* name, float value) noexcept;
