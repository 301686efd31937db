/*
 * Maps registry keys onto directories under the user's configuration directory, and key names onto
 * escaped file names. ResolvePath starts from HKCU\Software or from a parent KeyPath and adds one
 * escaped level for each name between '\' separators, using Append, which refuses to overflow the
 * fixed buffer. MakeLevels then creates the levels past a given offset, and FilePath joins a key's
 * directory with a file name. StatusOf turns an errno from these steps into a registry status.
 */
#include "core/key_paths.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace fileregistry {
namespace {

constexpr char kSoftware[] = "Software";
constexpr char kKeySeparator = '\\';

using Path = char[PATH_MAX];

// These bytes are kept as they are; every other byte, '/' and '%' included, is escaped, so an
// escaped name never holds a separator and every '%' starts an escape.
bool IsPlainByte(unsigned char c) noexcept {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.';
}

// HKEY_CURRENT_USER\Software: $XDG_CONFIG_HOME when set and absolute, else
// $HOME/.config; null when neither can be had.
const char* ConfigDirectory(Path& buffer) noexcept {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // A relative or empty XDG_CONFIG_HOME is ignored, and HOME is used instead.
    if (xdg != nullptr && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') return nullptr;
    static constexpr char kConfig[] = "/.config";
    const std::size_t length = std::strlen(home);
    // sizeof kConfig counts its terminator (9 bytes), so a HOME of PATH_MAX - 9 bytes still fits,
    // terminator included.
    if (length + sizeof kConfig > sizeof buffer) return nullptr;
    std::memcpy(buffer, home, length);
    std::memcpy(buffer + length, kConfig, sizeof kConfig);
    return buffer;
}

bool Append(KeyPath& path, const char* bytes, std::size_t size) noexcept {
    // Using >= keeps one byte for the terminator; on failure the path is left unchanged.
    if (path.length + size >= sizeof path.text) return false;
    std::memcpy(path.text + path.length, bytes, size);
    path.length += static_cast<std::uint32_t>(size);
    path.text[path.length] = '\0';
    return true;
}

}  // namespace

LONG StatusOf(int error) noexcept {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
        case ELOOP: return ERROR_FILE_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
        case EEXIST: return ERROR_ACCESS_DENIED;
        case ENAMETOOLONG: return ERROR_INVALID_PARAMETER;
        case ENOMEM: return ERROR_OUTOFMEMORY;
        case ENOSPC:
        case EDQUOT: return ERROR_DISK_FULL;
        // Any other errno is answered as a failed write.
        default: return ERROR_CANTWRITE;
    }
}

bool EscapeName(const char* begin, const char* end, FileName& out) noexcept {
    static constexpr char kHex[] = "0123456789ABCDEF";
    constexpr std::size_t kLimit = sizeof(FileName) - 1;
    std::size_t length = 0;
    if (begin == end) out[length++] = '%';
    for (const char* p = begin; p != end; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        // A leading '.' is escaped so that '.', '..' and hidden names cannot arise, while a later
        // '.' is kept: ".a.b" becomes "%2Ea.b".
        if (IsPlainByte(c) && !(p == begin && c == '.')) {
            if (length + 1 > kLimit) return false;
            out[length++] = static_cast<char>(c);
        } else {
            // An escape takes three bytes, and kLimit keeps one byte for the terminator, so at
            // most NAME_MAX bytes are written.
            if (length + 3 > kLimit) return false;
            out[length++] = '%';
            out[length++] = kHex[c >> 4];
            out[length++] = kHex[c & 0xF];
        }
    }
    out[length] = '\0';
    return true;
}

bool EscapeName(const char* name, FileName& out) noexcept {
    if (name == nullptr) name = "";
    return EscapeName(name, name + std::strlen(name), out);
}

bool ResolvePath(const KeyPath* parent, LPCSTR subKey, bool create, KeyPath& out,
                 std::size_t& existing, bool& isRoot, LONG& status) noexcept {
    isRoot = false;
    out.length = 0;
    out.text[0] = '\0';
    const char* rest = subKey != nullptr ? subKey : "";
    while (*rest == kKeySeparator) ++rest;
    if (parent == nullptr) {
        if (*rest == '\0') {
            isRoot = true;
            return true;
        }
        // Only HKCU\Software exists here: the configuration directory.
        const std::size_t length = std::strcspn(rest, "\\");
        // The length check rejects a longer first level such as "SoftwareX", and the comparison is
        // case-sensitive.
        if (length != sizeof kSoftware - 1 || std::memcmp(rest, kSoftware, length) != 0) {
            // Creating any other top-level key is refused, and opening one finds nothing.
            status = create ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND;
            return false;
        }
        rest += length;
        Path buffer;
        const char* directory = ConfigDirectory(buffer);
        if (directory == nullptr || !Append(out, directory, std::strlen(directory))) {
            status = ERROR_FILE_NOT_FOUND;
            return false;
        }
        // rootLength marks where the configuration directory ends, which is the one level
        // MakeLevels makes with mode 0700.
        out.rootLength = out.length;
        existing = 0;
    } else {
        Append(out, parent->text, parent->length);
        out.rootLength = parent->rootLength;
        // The whole parent already exists as a key, so MakeLevels only needs to make levels past
        // this offset.
        existing = out.length;
    }
    for (;;) {
        while (*rest == kKeySeparator) ++rest;
        if (*rest == '\0') break;
        const char* end = rest + std::strcspn(rest, "\\");
        FileName name;
        // Each non-empty level adds '/' and its escaped name, and runs of '\' collapse: "A\\B\"
        // yields "/A/B" below the starting directory.
        if (!EscapeName(rest, end, name) || !Append(out, "/", 1) ||
            !Append(out, name, std::strlen(name))) {
            status = ERROR_INVALID_PARAMETER;
            return false;
        }
        rest = end;
    }
    return true;
}

LONG MakeLevels(const KeyPath& path, std::size_t from, bool& created) noexcept {
    // Working on a copy lets each prefix be cut with a terminator at a '/' without touching path.
    char prefix[kKeyPathMax];
    const std::size_t length = path.length;
    std::memcpy(prefix, path.text, length);
    prefix[length] = '\0';
    created = false;
    // end moves from rootLength to each following '/' and finally to length; each value is the end
    // of one level.
    for (std::size_t end = path.rootLength;;) {
        if (end > from) {
            const char saved = prefix[end];
            prefix[end] = '\0';
            // created is overwritten at each level tried, so after the loop it tells only whether
            // the last level was made.
            created = mkdir(prefix, end == path.rootLength ? 0700 : 0777) == 0;
            if (!created && errno != EEXIST) return StatusOf(errno);
            struct stat info;
            // stat follows links, so an existing link to a directory is accepted.
            if (stat(prefix, &info) != 0) return StatusOf(errno);
            if (!S_ISDIR(info.st_mode)) return ERROR_FILE_NOT_FOUND;
            prefix[end] = saved;
        }
        if (end >= length) return ERROR_SUCCESS;
        const auto* next =
            static_cast<const char*>(std::memchr(path.text + end + 1, '/', length - end - 1));
        end = next != nullptr ? static_cast<std::size_t>(next - path.text) : length;
    }
}

// There are no length checks here: FilePathBuffer holds a full key path, '/', NAME_MAX bytes and
// the terminator, and the terminator is copied with the name.
void FilePath(const KeyPath& key, const char* name, FilePathBuffer& out) noexcept {
    const std::size_t nameLength = std::strlen(name);
    std::memcpy(out, key.text, key.length);
    out[key.length] = '/';
    std::memcpy(out + key.length + 1, name, nameLength + 1);
}

}  // namespace fileregistry
