#include "core/file_registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/cached_write.h"
#include "core/earlier_values.h"
#include "core/key_cache.h"
#include "core/key_paths.h"
#include "core/locked_write.h"
#include "core/value_store.h"

// The five operations over the store's parts, each in its own file: key
// paths (core/key_paths.h), the key cache and its thread rules
// (core/key_cache.h), the rewrite in place (core/cached_write.h), the locked
// write (core/locked_write.h), the earlier layout (core/earlier_values.h) and
// the store file's format (core/value_store.h).
using fileregistry::CloseKeyEntry;
using fileregistry::EscapeName;
using fileregistry::FileName;
using fileregistry::FilePath;
using fileregistry::FilePathBuffer;
using fileregistry::FindCachedKey;
using fileregistry::KeptStore;
using fileregistry::Key;
using fileregistry::KeyOf;
using fileregistry::KeyPath;
using fileregistry::MakeLevels;
using fileregistry::OpenKeyEntry;
using fileregistry::QueryEarlierValue;
using fileregistry::ReleaseChangeRight;
using fileregistry::Remember;
using fileregistry::ResolvePath;
using fileregistry::RewriteCached;
using fileregistry::StatusOf;
using fileregistry::TryTakeChangeRight;
using fileregistry::WriteLocked;

namespace {

LONG OpenKey(HKEY parent, LPCSTR subKey, bool create, PHKEY result, LPDWORD disposition) noexcept {
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    const Key* parentKey = nullptr;
    if (parent != HKEY_CURRENT_USER) {
        parentKey = KeyOf(parent);
        if (parentKey == nullptr) return ERROR_INVALID_HANDLE;
    }
    KeyPath path;
    std::size_t existing = 0;
    bool isRoot = false;
    LONG status = ERROR_SUCCESS;
    if (!ResolvePath(parentKey != nullptr ? &parentKey->path : nullptr, subKey, create, path,
                     existing, isRoot, status)) {
        return status;
    }
    if (isRoot) {
        *result = HKEY_CURRENT_USER;
        if (disposition != nullptr) *disposition = REG_OPENED_EXISTING_KEY;
        return ERROR_SUCCESS;
    }
    bool created = false;
    Key* key = create ? FindCachedKey(path) : nullptr;
    if (key == nullptr) {
        // First use in this process, an uncached key, or an open, which
        // must find the key.
        if (create) {
            status = MakeLevels(path, existing, created);
            if (status != ERROR_SUCCESS) return status;
        } else {
            struct stat info;
            if (stat(path.text, &info) != 0) return StatusOf(errno);
            if (!S_ISDIR(info.st_mode)) return ERROR_FILE_NOT_FOUND;
        }
        key = OpenKeyEntry(path);
        if (key == nullptr) return ERROR_OUTOFMEMORY;
    }
    *result = reinterpret_cast<HKEY>(key);
    if (disposition != nullptr) {
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    }
    return ERROR_SUCCESS;
}

}  // namespace

LONG RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD /*Reserved*/, LPSTR /*lpClass*/,
                     DWORD /*dwOptions*/, REGSAM /*samDesired*/,
                     LPSECURITY_ATTRIBUTES /*lpSecurityAttributes*/, PHKEY phkResult,
                     LPDWORD lpdwDisposition) noexcept {
    return OpenKey(hKey, lpSubKey, true, phkResult, lpdwDisposition);
}

LONG RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD /*ulOptions*/, REGSAM /*samDesired*/,
                   PHKEY phkResult) noexcept {
    return OpenKey(hKey, lpSubKey, false, phkResult, nullptr);
}

LONG RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD /*lpReserved*/, LPDWORD lpType,
                      LPBYTE lpData, LPDWORD lpcbData) noexcept {
    if (hKey == HKEY_CURRENT_USER) return ERROR_FILE_NOT_FOUND;  // holds no values here
    const Key* key = KeyOf(hKey);
    if (key == nullptr) return ERROR_INVALID_HANDLE;
    if (lpData != nullptr && lpcbData == nullptr) return ERROR_INVALID_PARAMETER;
    const char* name = lpValueName != nullptr ? lpValueName : "";
    FileName fileName;
    if (!EscapeName(name, fileName)) return ERROR_FILE_NOT_FOUND;

    FilePathBuffer path;
    FilePath(key->path, valuestore::kFileName, path);
    const DWORD capacity = lpcbData != nullptr ? *lpcbData : 0;
    // The value from the store; false when the store does not hold it.
    const auto queryStore = [&](LONG& status) noexcept {
        const int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return false;
        valuestore::Query query;
        const valuestore::Found found =
            valuestore::Read(fd, name, std::strlen(name), lpData, capacity, query);
        close(fd);
        if (found != valuestore::Found::kValue && found != valuestore::Found::kMoreData) {
            return false;
        }
        if (found == valuestore::Found::kValue && lpType != nullptr) *lpType = query.type;
        if (lpcbData != nullptr) *lpcbData = query.size;
        status = found == valuestore::Found::kValue ? ERROR_SUCCESS : ERROR_MORE_DATA;
        return true;
    };
    LONG status = ERROR_FILE_NOT_FOUND;
    if (queryStore(status)) return status;
    // Not in the store (yet): the value's own file, as earlier versions kept it.
    status = QueryEarlierValue(key->path, fileName, lpType, lpData, lpcbData);
    // A writer moves a value into the store before it removes the value's
    // file: one that did both since the store was read left the value in
    // the store, so a file found missing sends the read back there once.
    if (status == ERROR_FILE_NOT_FOUND) queryStore(status);
    return status;
}

LONG RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD /*Reserved*/, DWORD dwType,
                    const BYTE* lpData, DWORD cbData) noexcept {
    if (hKey == HKEY_CURRENT_USER) return ERROR_ACCESS_DENIED;
    Key* key = KeyOf(hKey);
    if (key == nullptr) return ERROR_INVALID_HANDLE;
    if (lpData == nullptr && cbData != 0) return ERROR_INVALID_PARAMETER;
    if (cbData > valuestore::kMaxData) return ERROR_INVALID_PARAMETER;
    const char* name = lpValueName != nullptr ? lpValueName : "";
    FileName fileName;
    if (!EscapeName(name, fileName)) return ERROR_INVALID_PARAMETER;
    const std::size_t nameLength = std::strlen(name);

    if (RewriteCached(*key, name, nameLength, dwType, lpData, cbData)) return ERROR_SUCCESS;
    // An uncached key, or another thread changing cached state: the same
    // write, kept nowhere.
    if (!key->cached || !TryTakeChangeRight()) {
        return WriteLocked(*key, name, nameLength, fileName, dwType, lpData, cbData, nullptr);
    }
    KeptStore kept;
    const LONG status =
        WriteLocked(*key, name, nameLength, fileName, dwType, lpData, cbData, &kept);
    if (kept.fd >= 0) Remember(*key, kept, name, nameLength);
    ReleaseChangeRight();
    return status;
}

LONG RegCloseKey(HKEY hKey) noexcept {
    if (hKey == HKEY_CURRENT_USER) return ERROR_SUCCESS;
    return CloseKeyEntry(hKey) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}
