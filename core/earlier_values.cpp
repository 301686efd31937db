/*
 * Reads a value kept in its own file under the earlier layout and answers as the registry query
 * does. The file is opened without blocking on a FIFO and must be a regular file holding at least
 * the 4-byte type code and at most a DWORD of data. The type and data are then read together in
 * one pass. RemoveEarlierValue unlinks that file.
 */
#include "core/earlier_values.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace fileregistry {
namespace {

constexpr std::size_t kTypeSize = 4;

// Fills `type` and then `data` from the start of the file, exactly.
bool ReadExactly(int fd, BYTE (&type)[kTypeSize], BYTE* data, std::size_t size) noexcept {
    std::size_t done = 0;
    // Each readv fills the rest of `type`, then the rest of `data`, and a short read loops. With
    // size 10, a first read of 6 bytes leaves done 6, so the next readv asks only for data[2..10).
    while (done < kTypeSize + size) {
        iovec parts[2];
        int count = 0;
        if (done < kTypeSize) parts[count++] = {type + done, kTypeSize - done};
        const std::size_t dataDone = done < kTypeSize ? 0 : done - kTypeSize;
        if (dataDone < size) parts[count++] = {data + dataDone, size - dataDone};
        const ssize_t got = readv(fd, parts, count);
        if (got < 0 && errno == EINTR) continue;
        // End of file before every byte (got 0), or an error other than EINTR, fails the read.
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace

LONG QueryEarlierValue(const KeyPath& key, const FileName& fileName, LPDWORD lpType, LPBYTE lpData,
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
        // Checked before reading, so a buffer that is too small receives no data.
        if (lpData != nullptr && size > capacity) {
            status = ERROR_MORE_DATA;
        } else if (!ReadExactly(fd, type, lpData, lpData != nullptr ? size : 0)) {
            status = ERROR_CANTREAD;
        } else if (lpType != nullptr) {
            *lpType = static_cast<DWORD>(type[0]) | static_cast<DWORD>(type[1]) << 8 |
                      static_cast<DWORD>(type[2]) << 16 | static_cast<DWORD>(type[3]) << 24;
        }
        // The size is reported on ERROR_MORE_DATA too, so the caller can size its buffer. A failed
        // read leaves *lpcbData unchanged.
        if ((status == ERROR_SUCCESS || status == ERROR_MORE_DATA) && lpcbData != nullptr) {
            *lpcbData = size;
        }
    }
    close(fd);
    return status;
}

void RemoveEarlierValue(const KeyPath& key, const FileName& fileName) noexcept {
    FilePathBuffer path;
    FilePath(key, fileName, path);
    // A failure, such as the file being already gone, is not reported.
    unlink(path);
}

}  // namespace fileregistry
