// The per-user store where the Windows registry does not exist: the five
// registry operations the stored defaults use, under their Win32 names and
// signatures, with the same results, kept in files.
//
// Layout: HKEY_CURRENT_USER\Software is the user's configuration directory,
// $XDG_CONFIG_HOME when set and absolute, else $HOME/.config. Every key below
// it is a directory, and a key's values live in one file in it, ".values"
// (format in core/value_store.h). So the REG_DWORD "Seconds" of
// HKCU\Software\Vantorel\com.vantorel.Tardimark is a record in
// ~/.config/Vantorel/com.vantorel.Tardimark/.values.
//
// Key names: bytes other than A-Z a-z 0-9 '-' '_' '.', and a leading '.',
// are written %XX (upper-case hex) in directory names, so that no key leaves
// its parent's directory and none is hidden; key paths are split at '\'
// (core/key_paths.h). Value names are kept byte for byte, case-sensitive; a
// name whose escaped form would not fit a file name (255 bytes) is refused.
//
// Earlier versions kept each value in a file of its own named after the
// value (escaped as above): the 4-byte type code, then the data. A value the
// key's store does not hold is still read from such a file; the first write
// of the value into the store removes it (core/earlier_values.h).
//
// Writes: key handles are cached for the process, by path (core/key_cache.h,
// which holds every rule for threads, fork and unload). A value that the
// process has written before under a cached key is rewritten in place in
// the store file the key holds open, after checks that the file at the
// key's path is still that file, unchanged in size, of this version, with
// the value's record where it was, and that the write stays within the file
// size limit (core/cached_write.h): an lstat, an fstat, a getrlimit, two
// preads and one pwrite of at most 64 bytes, taking no lock. Every other
// write (the first of a name, a larger value, a store deleted, moved,
// replaced, grown or of another version, a name or key that is not cached)
// is the locked write (core/locked_write.h): the store file is opened
// afresh at the key's path, locked with a non-blocking flock retried for at
// most about 20 ms, and written; when the lock cannot be had, writes under
// the key that need it are dropped for a second. No fsync: a written value
// is in the kernel's page cache, visible to every process at once and kept
// when the host is killed, and reaches the disk with the kernel's normal
// write-back.
//
// Access masks, class, options and security attributes are accepted and not
// enforced. Every operation is [any host thread] and throws nothing; each
// blocks only as its comment says. They allocate nothing while the key
// cache has room (256 key paths: three per configuration directory the
// process uses, for the product's keys); past it, opening a key allocates
// it and closing it frees it, and so a key handle past the cache is
// borrowed until it is closed. A cached key's handle is borrowed until
// unload; closing it is accepted and frees nothing. So these operations
// belong on a thread that may block and allocate, not on the audio thread.
#pragma once

#include <cstdint>

using BYTE = std::uint8_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using REGSAM = DWORD;
using LPBYTE = BYTE*;
using LPDWORD = DWORD*;
using LPCSTR = const char*;
using LPSTR = char*;
struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
struct SECURITY_ATTRIBUTES;
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

// A handle that is always open and never needs closing.
inline const HKEY HKEY_CURRENT_USER = reinterpret_cast<HKEY>(std::uintptr_t{0x80000001u});

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;

inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

inline constexpr LONG ERROR_SUCCESS = 0;
inline constexpr LONG ERROR_FILE_NOT_FOUND = 2;
inline constexpr LONG ERROR_ACCESS_DENIED = 5;
inline constexpr LONG ERROR_INVALID_HANDLE = 6;
inline constexpr LONG ERROR_OUTOFMEMORY = 14;
inline constexpr LONG ERROR_INVALID_PARAMETER = 87;
inline constexpr LONG ERROR_DISK_FULL = 112;
inline constexpr LONG ERROR_MORE_DATA = 234;
inline constexpr LONG ERROR_BADDB = 1009;  // a value file that is not a value
inline constexpr LONG ERROR_CANTREAD = 1012;
inline constexpr LONG ERROR_CANTWRITE = 1013;

// Opens the subkey, making each missing level (the configuration directory
// itself too, but never its parent). The disposition, when asked for, tells
// whether the last level was made. A key this process has opened before is
// answered from the cache without touching the disk and takes no lock;
// levels removed since are made again by the next write of a value under it.
// blocks: the first opening of a key in the process, and every opening
// past the cache, a stat and mkdir per level (and past the cache one
// allocation).
LONG RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass, DWORD dwOptions,
                     REGSAM samDesired, LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult,
                     LPDWORD lpdwDisposition) noexcept;

// Opens an existing subkey; never makes one. blocks: one stat of the key's
// directory on every call.
LONG RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                   PHKEY phkResult) noexcept;

// On success *lpcbData is the data's size, which may be less than the
// buffer; data longer than *lpcbData fails with ERROR_MORE_DATA and sets
// *lpcbData to the size needed. Without lpData it only reports the size.
// blocks: opens, reads (pread) and closes the key's store file, and for a
// value not in it a value file of the earlier layout; no lock.
LONG RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                      LPBYTE lpData, LPDWORD lpcbData) noexcept;

// Creates or replaces the value atomically; a failure leaves the old value.
// Makes the key's directories again when they were removed meanwhile. A
// write into a store of another version, or past the file size limit, is
// refused. blocks: a rewrite in place is an lstat, an fstat, a getrlimit,
// two preads and one pwrite, no lock and no wait; otherwise (see Writes
// above) opens the store file and takes its flock, tried without blocking
// for at most about 20 ms, and may yield for at most about 100 ms until
// rewrites in progress on other threads end.
LONG RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                    DWORD cbData) noexcept;

// Accepted for a handle obtained above; frees a key opened past the cache
// (its handle is invalid from then on), touches no file.
LONG RegCloseKey(HKEY hKey) noexcept;
