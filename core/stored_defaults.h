// The per-user store of remembered values: one 32-bit float per name under
// HKEY_CURRENT_USER\Software\<maker>\<application>, kept as a REG_DWORD
// holding the float's bit pattern. No value is kept in memory between calls;
// every call reaches the store afresh, and the last write wins across
// instances and processes.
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

// [any host thread] (the product reads at [construction] only) blocks:
// synchronous store reads on the caller's thread. The stored value, or 0.0
// when it is missing, unreadable, or its data is not exactly 4 bytes.
// Creates the first two levels when missing, never the application key.
// On Windows: two key creations, one open, one query and the closings. On
// Linux: the key handles come from the process's key cache after the first
// call (which makes missing directories), the application key's directory
// is looked up with one stat, and the store file is opened, read with pread
// and closed on every call; no lock is taken.
float ReadDefault(const CFString* key) noexcept;

// [any host thread] blocks: one synchronous store write on the caller's
// thread. Stores the value's bit pattern unchanged, creating any missing
// level. On Windows: three key creations, one value write and three
// closings, each a registry call. On Linux, a name this process has written
// before is rewritten with one fstat, one pread of its record header and one
// pwrite of at most 64 bytes into the already open store file, taking no lock
// and never waiting, so a host may set parameters from its audio thread. The
// first write of a name in the process (or a write after the store file was
// deleted, replaced or grew, or was rewritten in place with its records
// elsewhere)
// opens the store file, makes missing directories, and takes the file's
// flock, tried without blocking and retried with 0.1 ms sleeps for at most
// about 20 ms; it may also yield until rewrites in progress on other threads
// have finished (core/file_registry.h).
void WriteDefault(const CFString* key, float value) noexcept;
