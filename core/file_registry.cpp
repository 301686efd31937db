#include "core/file_registry.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "core/value_store.h"

namespace {

constexpr char kSoftware[] = "Software";
constexpr char kKeySeparator = '\\';
constexpr std::size_t kTypeSize = 4;

// One directory entry's name, terminator included.
using FileName = char[NAME_MAX + 1];
using Path = char[PATH_MAX];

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
        default: return ERROR_CANTWRITE;
    }
}

bool IsPlainByte(unsigned char c) noexcept {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.';
}

// The file name of the name [begin, end): unsafe bytes and a leading '.'
// become %XX, the empty name becomes "%" (no escaped name is a lone '%').
// False when the result does not fit a directory entry.
bool EscapeName(const char* begin, const char* end, FileName& out) noexcept {
    static constexpr char kHex[] = "0123456789ABCDEF";
    constexpr std::size_t kLimit = sizeof(FileName) - 1;
    std::size_t length = 0;
    if (begin == end) out[length++] = '%';
    for (const char* p = begin; p != end; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (IsPlainByte(c) && !(p == begin && c == '.')) {
            if (length + 1 > kLimit) return false;
            out[length++] = static_cast<char>(c);
        } else {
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
    if (name == nullptr) name = "";  // a null value name is the empty name
    return EscapeName(name, name + std::strlen(name), out);
}

// HKEY_CURRENT_USER\Software: $XDG_CONFIG_HOME when set and absolute, else
// $HOME/.config; null when neither can be had.
const char* ConfigDirectory(Path& buffer) noexcept {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') return nullptr;
    static constexpr char kConfig[] = "/.config";
    const std::size_t length = std::strlen(home);
    if (length + sizeof kConfig > sizeof buffer) return nullptr;
    std::memcpy(buffer, home, length);
    std::memcpy(buffer + length, kConfig, sizeof kConfig);
    return buffer;
}

// ---- The key cache ---------------------------------------------------------
//
// One entry per key path the process has opened, never removed, so that a
// handle is a plain pointer that stays valid. Entries are claimed with an
// atomic counter and published with a release store; lookups read them
// without a lock.
//
// Each entry may hold the key's store file open, with the slots of the
// values this process wrote, for rewrites in place. Only the slow path
// changes these, one thread at a time (gSlowPath); a rewrite in place counts
// itself in `users` and checks that `generation` is even, and the slow path
// makes `generation` odd and waits for `users` to drain before it closes the
// descriptor or changes a published slot. The rewrite never waits.

constexpr std::size_t kKeyPathMax = 1024;
constexpr std::uint32_t kMaxKeys = 256;
constexpr std::uint32_t kCachedValues = 16;
constexpr std::size_t kCachedNameMax = 64;

struct CachedValue {
    std::uint32_t nameLength = 0;
    char name[kCachedNameMax] = {};
    valuestore::Slot slot;
};

struct Key {
    std::atomic<bool> ready{false};
    std::uint32_t pathLength = 0;
    std::uint32_t rootLength = 0;  // the configuration directory's part of path
    char path[kKeyPathMax] = {};   // absolute, levels joined by '/'
    std::atomic<std::uint32_t> generation{0};
    std::atomic<std::uint32_t> users{0};
    std::atomic<int> store{-1};
    std::atomic<std::uint64_t> storeSize{0};  // the store's size when the slots were found
    // The store's identity: a descriptor number that the host closed behind
    // our back and reused for another file must not be written or closed.
    std::atomic<std::uint64_t> storeDevice{0};
    std::atomic<std::uint64_t> storeInode{0};
    // CLOCK_MONOTONIC nanoseconds before which the slow path is skipped, after
    // the store's lock could not be had.
    std::atomic<std::int64_t> lockRetryAfter{0};
    std::atomic<std::uint32_t> valueCount{0};
    CachedValue values[kCachedValues];
};

Key gKeys[kMaxKeys];
std::atomic<std::uint32_t> gKeysClaimed{0};
// Held by the one thread that may change cached stores; only ever tried.
std::atomic_flag gSlowPath = ATOMIC_FLAG_INIT;

bool IsFile(const struct stat& info, std::uint64_t device, std::uint64_t inode) noexcept {
    return static_cast<std::uint64_t>(info.st_dev) == device &&
           static_cast<std::uint64_t>(info.st_ino) == inode;
}

// Closes the cached store descriptors when the library is unloaded (a host
// that loads and unloads the plug-in would otherwise keep one per load). No
// instance exists then; at process exit a thread may still be writing, so
// the descriptors are taken away as the slow path does, and only when no
// slow path is running. [library load/unload]
struct CachedStoresCloser {
    CachedStoresCloser() = default;
    CachedStoresCloser(const CachedStoresCloser&) = delete;
    CachedStoresCloser& operator=(const CachedStoresCloser&) = delete;
    ~CachedStoresCloser() {
        if (gSlowPath.test_and_set(std::memory_order_acquire)) return;
        std::uint32_t claimed = gKeysClaimed.load(std::memory_order_acquire);
        if (claimed > kMaxKeys) claimed = kMaxKeys;
        for (std::uint32_t i = 0; i < claimed; ++i) {
            Key& key = gKeys[i];
            const int fd = key.store.load(std::memory_order_relaxed);
            if (fd < 0) continue;
            key.generation.fetch_add(1, std::memory_order_seq_cst);
            while (key.users.load(std::memory_order_seq_cst) != 0) sched_yield();
            // Only our own file: a number the host reused is not ours to close.
            struct stat info;
            if (fstat(fd, &info) == 0 &&
                IsFile(info, key.storeDevice.load(std::memory_order_relaxed),
                       key.storeInode.load(std::memory_order_relaxed))) {
                close(fd);
            }
            key.store.store(-1, std::memory_order_relaxed);
            key.valueCount.store(0, std::memory_order_relaxed);
            key.generation.fetch_add(1, std::memory_order_release);
        }
        gSlowPath.clear(std::memory_order_release);
    }
};
CachedStoresCloser gCachedStoresCloser;

Key* KeyOf(HKEY handle) noexcept {
    const auto raw = reinterpret_cast<std::uintptr_t>(handle);
    const auto first = reinterpret_cast<std::uintptr_t>(&gKeys[0]);
    if (raw < first || (raw - first) % sizeof(Key) != 0) return nullptr;
    const std::uintptr_t index = (raw - first) / sizeof(Key);
    if (index >= kMaxKeys || !gKeys[index].ready.load(std::memory_order_acquire)) return nullptr;
    return &gKeys[index];
}

Key* FindKey(const char* path, std::size_t length) noexcept {
    std::uint32_t claimed = gKeysClaimed.load(std::memory_order_acquire);
    if (claimed > kMaxKeys) claimed = kMaxKeys;
    for (std::uint32_t i = 0; i < claimed; ++i) {
        Key& key = gKeys[i];
        if (key.ready.load(std::memory_order_acquire) && key.pathLength == length &&
            std::memcmp(key.path, path, length) == 0) {
            return &key;
        }
    }
    return nullptr;
}

// A new entry; two threads adding the same path at once make two entries,
// both valid. Null when the cache is full.
Key* AddKey(const char* path, std::size_t length, std::size_t rootLength) noexcept {
    if (Key* key = FindKey(path, length)) return key;
    // Checked first, so that the counter stops near the limit.
    if (gKeysClaimed.load(std::memory_order_relaxed) >= kMaxKeys) return nullptr;
    const std::uint32_t index = gKeysClaimed.fetch_add(1, std::memory_order_acq_rel);
    if (index >= kMaxKeys) return nullptr;
    Key& key = gKeys[index];
    std::memcpy(key.path, path, length);
    key.path[length] = '\0';
    key.pathLength = static_cast<std::uint32_t>(length);
    key.rootLength = static_cast<std::uint32_t>(rootLength);
    key.ready.store(true, std::memory_order_release);
    return &key;
}

// ---- Paths -----------------------------------------------------------------

struct KeyPath {
    char text[kKeyPathMax];
    std::size_t length = 0;
    std::size_t rootLength = 0;
    std::size_t parentLength = 0;  // the part that already existed as a key
};

bool Append(KeyPath& path, const char* bytes, std::size_t size) noexcept {
    if (path.length + size >= sizeof path.text) return false;
    std::memcpy(path.text + path.length, bytes, size);
    path.length += size;
    path.text[path.length] = '\0';
    return true;
}

// The directory of `subKey` under `parent`. False with the status to answer
// when there is none; `isRoot` when the result is HKEY_CURRENT_USER itself.
bool ResolvePath(HKEY parent, LPCSTR subKey, bool create, KeyPath& path, bool& isRoot,
                 LONG& status) noexcept {
    isRoot = false;
    const char* rest = subKey != nullptr ? subKey : "";
    while (*rest == kKeySeparator) ++rest;
    if (parent == HKEY_CURRENT_USER) {
        if (*rest == '\0') {
            isRoot = true;
            return true;
        }
        // Only HKCU\Software exists here: the configuration directory.
        const std::size_t length = std::strcspn(rest, "\\");
        if (length != sizeof kSoftware - 1 || std::memcmp(rest, kSoftware, length) != 0) {
            status = create ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND;
            return false;
        }
        rest += length;
        Path buffer;
        const char* directory = ConfigDirectory(buffer);
        if (directory == nullptr || !Append(path, directory, std::strlen(directory))) {
            status = ERROR_FILE_NOT_FOUND;
            return false;
        }
        path.rootLength = path.length;
        path.parentLength = 0;  // the configuration directory may be made too
    } else {
        const Key* key = KeyOf(parent);
        if (key == nullptr) {
            status = ERROR_INVALID_HANDLE;
            return false;
        }
        Append(path, key->path, key->pathLength);
        path.rootLength = key->rootLength;
        path.parentLength = path.length;
    }
    for (;;) {
        while (*rest == kKeySeparator) ++rest;
        if (*rest == '\0') break;
        const char* end = rest + std::strcspn(rest, "\\");
        FileName name;
        if (!EscapeName(rest, end, name) || !Append(path, "/", 1) ||
            !Append(path, name, std::strlen(name))) {
            status = ERROR_INVALID_PARAMETER;
            return false;
        }
        rest = end;
    }
    return true;
}

// Makes each missing level of `path` deeper than its first `from` bytes
// (the configuration directory 0700, every other level 0777 less the
// umask); a level that exists must be a directory, or a link to one.
// `created`: whether the last level was made.
LONG MakeLevels(const char* path, std::size_t length, std::size_t rootLength, std::size_t from,
                bool& created) noexcept {
    char prefix[kKeyPathMax];
    std::memcpy(prefix, path, length);
    prefix[length] = '\0';
    created = false;
    for (std::size_t end = rootLength;;) {
        if (end > from) {
            const char saved = prefix[end];
            prefix[end] = '\0';
            created = mkdir(prefix, end == rootLength ? 0700 : 0777) == 0;
            if (!created && errno != EEXIST) return StatusOf(errno);
            struct stat info;
            if (stat(prefix, &info) != 0) return StatusOf(errno);
            if (!S_ISDIR(info.st_mode)) return ERROR_FILE_NOT_FOUND;
            prefix[end] = saved;
        }
        if (end >= length) return ERROR_SUCCESS;
        const auto* next =
            static_cast<const char*>(std::memchr(path + end + 1, '/', length - end - 1));
        end = next != nullptr ? static_cast<std::size_t>(next - path) : length;
    }
}

LONG OpenKey(HKEY parent, LPCSTR subKey, bool create, PHKEY result, LPDWORD disposition) noexcept {
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    KeyPath path;
    bool isRoot = false;
    LONG status = ERROR_SUCCESS;
    if (!ResolvePath(parent, subKey, create, path, isRoot, status)) return status;
    if (isRoot) {
        *result = HKEY_CURRENT_USER;
        if (disposition != nullptr) *disposition = REG_OPENED_EXISTING_KEY;
        return ERROR_SUCCESS;
    }
    bool created = false;
    Key* key = FindKey(path.text, path.length);
    if (key == nullptr || !create) {
        // First use in this process, or an open, which must find the key.
        if (create) {
            status =
                MakeLevels(path.text, path.length, path.rootLength, path.parentLength, created);
            if (status != ERROR_SUCCESS) return status;
        } else {
            struct stat info;
            if (stat(path.text, &info) != 0) return StatusOf(errno);
            if (!S_ISDIR(info.st_mode)) return ERROR_FILE_NOT_FOUND;
        }
        if (key == nullptr) key = AddKey(path.text, path.length, path.rootLength);
        if (key == nullptr) return ERROR_OUTOFMEMORY;
    }
    *result = reinterpret_cast<HKEY>(key);
    if (disposition != nullptr) {
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    }
    return ERROR_SUCCESS;
}

// ---- Values ----------------------------------------------------------------

using FilePathBuffer = char[kKeyPathMax + NAME_MAX + 2];

// A file in the key's directory: its store, or a value's file of the
// earlier layout. `name` is a file name, at most NAME_MAX bytes.
void FilePath(const Key& key, const char* name, FilePathBuffer& out) noexcept {
    const std::size_t nameLength = std::strlen(name);
    std::memcpy(out, key.path, key.pathLength);
    out[key.pathLength] = '/';
    std::memcpy(out + key.pathLength + 1, name, nameLength + 1);
}

// Fills `type` and then `data` from the start of a value file of the earlier
// layout, exactly.
bool ReadExactly(int fd, BYTE (&type)[kTypeSize], BYTE* data, std::size_t size) noexcept {
    std::size_t done = 0;
    while (done < kTypeSize + size) {
        iovec parts[2];
        int count = 0;
        if (done < kTypeSize) parts[count++] = {type + done, kTypeSize - done};
        const std::size_t dataDone = done < kTypeSize ? 0 : done - kTypeSize;
        if (dataDone < size) parts[count++] = {data + dataDone, size - dataDone};
        const ssize_t got = readv(fd, parts, count);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

// A value in its own file, as earlier versions kept it.
LONG QueryEarlierFile(const Key& key, const FileName& fileName, LPDWORD lpType, LPBYTE lpData,
                      LPDWORD lpcbData) noexcept {
    FilePathBuffer path;
    FilePath(key, fileName, path);
    // O_NONBLOCK: a FIFO planted under a value's name must not hang the open.
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return StatusOf(errno);
    LONG status = ERROR_SUCCESS;
    struct stat info;
    if (fstat(fd, &info) != 0) {
        status = ERROR_CANTREAD;
    } else if (!S_ISREG(info.st_mode) || info.st_size < static_cast<off_t>(kTypeSize)) {
        status = ERROR_BADDB;
    } else if (info.st_size - static_cast<off_t>(kTypeSize) > static_cast<off_t>(UINT32_MAX)) {
        status = ERROR_BADDB;
    } else {
        const auto size = static_cast<DWORD>(info.st_size - static_cast<off_t>(kTypeSize));
        const DWORD capacity = lpcbData != nullptr ? *lpcbData : 0;
        BYTE type[kTypeSize];
        if (lpData != nullptr && size > capacity) {
            status = ERROR_MORE_DATA;
        } else if (!ReadExactly(fd, type, lpData, lpData != nullptr ? size : 0)) {
            status = ERROR_CANTREAD;
        } else if (lpType != nullptr) {
            *lpType = static_cast<DWORD>(type[0]) | static_cast<DWORD>(type[1]) << 8 |
                      static_cast<DWORD>(type[2]) << 16 | static_cast<DWORD>(type[3]) << 24;
        }
        if ((status == ERROR_SUCCESS || status == ERROR_MORE_DATA) && lpcbData != nullptr) {
            *lpcbData = size;
        }
    }
    close(fd);
    return status;
}

// Opens the key's store file for writing, making the key's directories and
// the file when they are missing. A link, a directory or anything but a
// regular file under the store's name is left alone: the write is refused.
int OpenStoreForWriting(const Key& key, LONG& status) noexcept {
    FilePathBuffer path;
    FilePath(key, valuestore::kFileName, path);
    constexpr int kFlags = O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = open(path, kFlags, 0666);
    if (fd < 0 && errno == ENOENT) {
        bool created = false;
        status = MakeLevels(key.path, key.pathLength, key.rootLength, 0, created);
        if (status != ERROR_SUCCESS) return -1;
        fd = open(path, kFlags, 0666);
    }
    if (fd < 0) {
        status = StatusOf(errno);
        return -1;
    }
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        status = ERROR_ACCESS_DENIED;
        return -1;
    }
    return fd;
}

// The file's exclusive flock, tried without blocking for about 20 ms: a
// writer that holds it does so for microseconds, and one that is stopped
// must not stop this host.
bool LockStore(int fd) noexcept {
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        const timespec pause{0, 100 * 1000};
        nanosleep(&pause, nullptr);
    }
    return false;
}

// After the lock could not be had, the slow path is skipped (the write
// dropped) for this long: a writer stopped inside its locked section (a
// debugger, Ctrl-Z) then costs this host one wait of about 20 ms per second
// and key, not one on every write.
constexpr std::int64_t kLockBackOffNs = 1000 * 1000 * 1000;

std::int64_t MonotonicNs() noexcept {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 * 1000 * 1000 + now.tv_nsec;
}

// The slow write: the store opened afresh and locked, then written. On
// success answers the descriptor, still open and unlocked, and the slot.
LONG WriteThroughFile(Key& key, const char* name, std::size_t nameLength, const FileName& fileName,
                      DWORD type, const BYTE* data, DWORD size, int& out, valuestore::Slot& slot,
                      std::uint64_t& fileSize) noexcept {
    out = -1;
    LONG status = ERROR_CANTWRITE;
    if (MonotonicNs() < key.lockRetryAfter.load(std::memory_order_relaxed)) return status;
    // A store found damaged is replaced once; a new one must then take it.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd = OpenStoreForWriting(key, status);
        if (fd < 0) return status;
        if (!LockStore(fd)) {
            close(fd);
            key.lockRetryAfter.store(MonotonicNs() + kLockBackOffNs, std::memory_order_relaxed);
            return ERROR_CANTWRITE;
        }
        // Another writer may have replaced the file between open and lock.
        struct stat info;
        if (fstat(fd, &info) != 0 || info.st_nlink == 0) {
            close(fd);
            continue;
        }
        const int error = valuestore::WriteLocked(fd, name, nameLength, type, data, size, slot);
        if (error == EBADMSG) {
            // Not a store: a new file takes its place. Other processes see
            // the old one unlinked at their next write and reopen.
            FilePathBuffer path;
            FilePath(key, valuestore::kFileName, path);
            unlink(path);
            close(fd);
            continue;
        }
        if (error != 0) {
            close(fd);
            return error == EPROTO ? ERROR_BADDB : StatusOf(error);
        }
        // The value's file of the earlier layout, if any, is now hidden for
        // good: removed, unless it is a directory.
        FilePathBuffer earlier;
        FilePath(key, fileName, earlier);
        unlink(earlier);
        // The size as this write left it, taken while no other writer can
        // append: what the cached slot is valid for.
        if (fstat(fd, &info) != 0) {
            close(fd);
            return ERROR_SUCCESS;
        }
        fileSize = static_cast<std::uint64_t>(info.st_size);
        flock(fd, LOCK_UN);
        out = fd;
        return ERROR_SUCCESS;
    }
    return status;
}

// fstat without the path walk that the C library's fstat may take (it asks
// the kernel for the status of the empty path under the descriptor).
bool StatDescriptor(int fd, struct stat& info) noexcept {
#if defined(SYS_fstat)
    return syscall(SYS_fstat, fd, &info) == 0;
#else
    return fstat(fd, &info) == 0;
#endif
}

// Rewrites a value this process wrote before, in place, if its slot is
// cached and the store is still the file at the key's path. [any host
// thread] blocks: one fstat, one pread of the record header and one pwrite;
// no lock, no wait.
bool RewriteCached(Key& key, const char* name, std::size_t nameLength, DWORD type, const BYTE* data,
                   DWORD size) noexcept {
    if (size > valuestore::kSmallData || nameLength > kCachedNameMax) return false;
    bool done = false;
    key.users.fetch_add(1, std::memory_order_seq_cst);
    if ((key.generation.load(std::memory_order_seq_cst) & 1) == 0) {
        const int fd = key.store.load(std::memory_order_relaxed);
        const std::uint32_t count = key.valueCount.load(std::memory_order_acquire);
        for (std::uint32_t i = 0; i < count && fd >= 0; ++i) {
            const CachedValue& value = key.values[i];
            if (value.nameLength != nameLength || std::memcmp(value.name, name, nameLength) != 0) {
                continue;
            }
            struct stat info;
            // Still our store (the number not reused for another file),
            // linked (not deleted or replaced), of the size it had when the
            // slot was found (no record appended that may hide it), and with
            // the name's record still before the slot (not rewritten in place
            // with its records in another order).
            if (value.slot.capacity >= size && StatDescriptor(fd, info) &&
                IsFile(info, key.storeDevice.load(std::memory_order_relaxed),
                       key.storeInode.load(std::memory_order_relaxed)) &&
                info.st_nlink > 0 &&
                static_cast<std::uint64_t>(info.st_size) ==
                    key.storeSize.load(std::memory_order_relaxed) &&
                valuestore::HoldsSlot(fd, value.slot, name, nameLength) &&
                valuestore::RewriteSmall(fd, value.slot, name, nameLength, type, data, size) == 0) {
                done = true;
            }
            break;
        }
    }
    key.users.fetch_sub(1, std::memory_order_release);
    return done;
}

// Keeps `fd` as the key's store and `slot` as the name's; `fileSize` is
// the store's size right after the write. Called by the slow-path thread
// only; takes the descriptor.
void Remember(Key& key, int fd, const char* name, std::size_t nameLength,
              const valuestore::Slot& slot, std::uint64_t fileSize) noexcept {
    const int current = key.store.load(std::memory_order_relaxed);
    const std::uint64_t device = key.storeDevice.load(std::memory_order_relaxed);
    const std::uint64_t inode = key.storeInode.load(std::memory_order_relaxed);
    struct stat mine, cached;
    if (fstat(fd, &mine) != 0) {
        close(fd);
        return;
    }
    // The cached descriptor is ours only while it still refers to the file
    // it was opened on: a number the host closed and reused is left alone.
    const bool currentOurs =
        current >= 0 && fstat(current, &cached) == 0 && IsFile(cached, device, inode);
    const bool sameFile = currentOurs && cached.st_nlink > 0 && IsFile(mine, device, inode);
    const bool sameSize = key.storeSize.load(std::memory_order_relaxed) == fileSize;
    const std::uint32_t count = key.valueCount.load(std::memory_order_relaxed);
    bool known = false, moved = false;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (key.values[i].nameLength == nameLength &&
            std::memcmp(key.values[i].name, name, nameLength) == 0) {
            known = true;
            moved = key.values[i].slot.offset != slot.offset ||
                    key.values[i].slot.capacity != slot.capacity;
        }
    }
    if (sameFile && sameSize && !moved) {
        // The file is as the cached slots were found: a name already known
        // keeps its slot, a new one is published by the count alone, so
        // nothing changes under a rewrite in progress.
        close(fd);
        if (!known && count < kCachedValues && nameLength <= kCachedNameMax) {
            CachedValue& value = key.values[count];
            value.nameLength = static_cast<std::uint32_t>(nameLength);
            std::memcpy(value.name, name, nameLength);
            value.slot = slot;
            key.valueCount.store(count + 1, std::memory_order_release);
        }
        return;
    }
    // Another file, or one that grew or shrank (a record appended, which may
    // hide a cached slot, or a repair), or a name whose slot moved (the file
    // rewritten in place by another program): the cached slots go, and the
    // name's takes their place. Rewrites are waited out first: each is one fstat,
    // one pread and one pwrite of at most 64 bytes, so the wait is bounded by
    // them, though a pwrite blocked on I/O (a page being written back) makes
    // this thread yield in a loop until it ends.
    key.generation.fetch_add(1, std::memory_order_seq_cst);
    while (key.users.load(std::memory_order_seq_cst) != 0) sched_yield();
    if (sameFile) {
        close(fd);
    } else {
        if (currentOurs) close(current);
        key.store.store(fd, std::memory_order_relaxed);
        key.storeDevice.store(static_cast<std::uint64_t>(mine.st_dev), std::memory_order_relaxed);
        key.storeInode.store(static_cast<std::uint64_t>(mine.st_ino), std::memory_order_relaxed);
    }
    std::uint32_t kept = 0;
    if (nameLength <= kCachedNameMax) {
        CachedValue& value = key.values[kept++];
        value.nameLength = static_cast<std::uint32_t>(nameLength);
        std::memcpy(value.name, name, nameLength);
        value.slot = slot;
    }
    key.valueCount.store(kept, std::memory_order_relaxed);
    key.storeSize.store(fileSize, std::memory_order_relaxed);
    key.generation.fetch_add(1, std::memory_order_release);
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
    FilePath(*key, valuestore::kFileName, path);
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
    status = QueryEarlierFile(*key, fileName, lpType, lpData, lpcbData);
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

    // The steady state: one fstat, one pread and one pwrite.
    if (RewriteCached(*key, name, nameLength, dwType, lpData, cbData)) return ERROR_SUCCESS;

    int fd = -1;
    valuestore::Slot slot;
    std::uint64_t fileSize = 0;
    if (gSlowPath.test_and_set(std::memory_order_acquire)) {
        // Another thread is on the slow path: the same write, uncached.
        const LONG status = WriteThroughFile(*key, name, nameLength, fileName, dwType, lpData,
                                             cbData, fd, slot, fileSize);
        if (fd >= 0) close(fd);
        return status;
    }
    const LONG status = WriteThroughFile(*key, name, nameLength, fileName, dwType, lpData, cbData,
                                         fd, slot, fileSize);
    if (fd >= 0) Remember(*key, fd, name, nameLength, slot, fileSize);
    gSlowPath.clear(std::memory_order_release);
    return status;
}

LONG RegCloseKey(HKEY hKey) noexcept {
    if (hKey == HKEY_CURRENT_USER) return ERROR_SUCCESS;
    return KeyOf(hKey) != nullptr ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}
