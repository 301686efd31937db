#include "core/locked_write.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "core/earlier_values.h"

namespace fileregistry {
namespace {

constexpr std::int64_t kLockBackOffNs = 1000 * 1000 * 1000;

// Opens the key's store file for writing, making the key's directories and
// the file when they are missing. A link, a directory or anything but a
// regular file under the store's name is left alone: the write is refused.
int OpenStoreForWriting(const KeyPath& key, LONG& status) noexcept {
    FilePathBuffer path;
    FilePath(key, valuestore::kFileName, path);
    constexpr int kFlags = O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = open(path, kFlags, 0666);
    if (fd < 0 && errno == ENOENT) {
        bool created = false;
        status = MakeLevels(key, 0, created);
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

bool LockStore(int fd) noexcept {
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        const timespec pause{0, 100 * 1000};
        nanosleep(&pause, nullptr);
    }
    return false;
}

void UnlockAndClose(int fd) noexcept {
    flock(fd, LOCK_UN);
    close(fd);
}

// Whether the store's path still names the file open at fd (not removed,
// moved or replaced since it was opened); `info` is fd's status.
bool PathNames(const KeyPath& key, const struct stat& info) noexcept {
    FilePathBuffer path;
    FilePath(key, valuestore::kFileName, path);
    struct stat named;
    return lstat(path, &named) == 0 && named.st_dev == info.st_dev && named.st_ino == info.st_ino;
}

}  // namespace

LONG WriteLocked(Key& key, const char* name, std::size_t nameLength, const FileName& fileName,
                 DWORD type, const BYTE* data, DWORD size, KeptStore* kept) noexcept {
    LONG status = ERROR_CANTWRITE;
    if (MonotonicNs() < key.lockRetryAfter.load(std::memory_order_relaxed)) return status;
    // A store found damaged is replaced once; a new one must then take it.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd = OpenStoreForWriting(key.path, status);
        if (fd < 0) return status;
        if (!LockStore(fd)) {
            close(fd);
            key.lockRetryAfter.store(MonotonicNs() + kLockBackOffNs, std::memory_order_relaxed);
            return ERROR_CANTWRITE;
        }
        // Another writer may have replaced the file, or the user moved it,
        // between open and lock.
        struct stat info;
        if (fstat(fd, &info) != 0 || !PathNames(key.path, info)) {
            UnlockAndClose(fd);
            status = ERROR_CANTWRITE;
            continue;
        }
        valuestore::Slot slot;
        const int error = valuestore::WriteLocked(fd, name, nameLength, type, data, size, slot);
        if (error == EBADMSG) {
            // Not a store: a new file takes its place. Other processes see
            // the old one gone from the path at their next write and reopen.
            FilePathBuffer path;
            FilePath(key.path, valuestore::kFileName, path);
            unlink(path);
            UnlockAndClose(fd);
            continue;
        }
        if (error != 0) {
            UnlockAndClose(fd);
            return error == EPROTO ? ERROR_BADDB : StatusOf(error);
        }
        RemoveEarlierValue(key.path, fileName);
        // The size as this write left it, taken while no other writer can
        // append: what a cached slot is valid for.
        if (kept == nullptr || fstat(fd, &info) != 0) {
            UnlockAndClose(fd);
            return ERROR_SUCCESS;
        }
        flock(fd, LOCK_UN);
        kept->fd = fd;
        kept->slot = slot;
        kept->size = static_cast<std::uint64_t>(info.st_size);
        kept->device = static_cast<std::uint64_t>(info.st_dev);
        kept->inode = static_cast<std::uint64_t>(info.st_ino);
        return ERROR_SUCCESS;
    }
    return status;
}

}  // namespace fileregistry
