// Where the file-backed registry keeps a key: key paths resolved to
// directories, names escaped into file names, and the directories made.
//
// HKEY_CURRENT_USER\Software is the user's configuration directory,
// $XDG_CONFIG_HOME when set and absolute, else $HOME/.config; every key
// below it is a directory. Key names are split at '\'; bytes other than
// A-Z a-z 0-9 '-' '_' '.', and a leading '.', are written %XX (upper-case
// hex) in directory and file names, so that no name leaves its parent's
// directory and none is hidden.
//
// Every function here is [any host thread], allocates nothing and throws
// nothing; only MakeLevels touches the disk.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>

#include "core/file_registry.h"

namespace fileregistry {

inline constexpr std::size_t kKeyPathMax = 1024;

// One directory entry's name, terminator included.
using FileName = char[NAME_MAX + 1];
// A file in a key's directory: the key's path, '/', a file name.
using FilePathBuffer = char[kKeyPathMax + NAME_MAX + 2];

// A key's directory: absolute, levels joined by '/', terminated.
struct KeyPath {
    char text[kKeyPathMax] = {};
    std::uint32_t length = 0;
    std::uint32_t rootLength = 0;  // the configuration directory's part of text
};

// The registry status that answers a failed file operation's errno.
LONG StatusOf(int error) noexcept;

// The file name of the name [begin, end): unsafe bytes and a leading '.'
// become %XX, the empty name becomes "%" (no escaped name is a lone '%').
// False when the result does not fit a directory entry.
bool EscapeName(const char* begin, const char* end, FileName& out) noexcept;
// The same for a terminated name; null is the empty name.
bool EscapeName(const char* name, FileName& out) noexcept;

// The directory of `subKey` below `parent` (null: below HKEY_CURRENT_USER).
// `existing` is how much of the result already was a key (0 below
// HKEY_CURRENT_USER: the configuration directory may be made too);
// `isRoot` when the result is HKEY_CURRENT_USER itself. False with the
// status to answer when there is none. Reads the environment; no disk.
bool ResolvePath(const KeyPath* parent, LPCSTR subKey, bool create, KeyPath& out,
                 std::size_t& existing, bool& isRoot, LONG& status) noexcept;

// Makes each missing level of `path` deeper than its first `from` bytes
// (the configuration directory 0700, every other level 0777 less the
// umask); a level that exists must be a directory, or a link to one.
// `created`: whether the last level was made. blocks: a mkdir and a stat
// per level.
LONG MakeLevels(const KeyPath& path, std::size_t from, bool& created) noexcept;

// `name` (a file name, at most NAME_MAX bytes) in the key's directory.
void FilePath(const KeyPath& key, const char* name, FilePathBuffer& out) noexcept;

}  // namespace fileregistry
