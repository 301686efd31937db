// The per-user store of remembered values: one 32-bit float per name under
// HKEY_CURRENT_USER\Software\Vantorel\com.vantorel.Tardimark, kept as a
// REG_DWORD holding the float's bit pattern. No value is kept in memory
// between calls; every call reaches the store afresh, and the last write wins
// across instances and processes.
//
// [any host thread] The key is borrowed; its text is the value name. Failures
// are silent: nothing is thrown, logged or returned. On Linux a write of a
// value this process has written before takes no lock and makes one fstat and
// one pwrite (core/file_registry.h), so a host may set parameters from its
// audio thread; the first write of each name, and every read, open files.
#pragma once

#include "core/cftypes.h"

// The stored value, or 0.0 when it is missing, unreadable, or its data is not
// exactly 4 bytes. Creates the first two levels when missing, never the
// application key.
float ReadDefault(const CFString* key) noexcept;

// Stores the value's bit pattern unchanged, creating any missing level.
void WriteDefault(const CFString* key, float value) noexcept;
