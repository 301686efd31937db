#include "core/cached_write.h"

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>

namespace fileregistry {
namespace {

bool IsFile(const struct stat& info, std::uint64_t device, std::uint64_t inode) noexcept {
    return static_cast<std::uint64_t>(info.st_dev) == device &&
           static_cast<std::uint64_t>(info.st_ino) == inode;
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

// Whether fd is the key's held store and still the file at its path, of
// the size the cached slots were found in.
bool IsHeldStore(const Key& key, int fd) noexcept {
    const std::uint64_t device = key.storeDevice.load(std::memory_order_relaxed);
    const std::uint64_t inode = key.storeInode.load(std::memory_order_relaxed);
    FilePathBuffer path;
    FilePath(key.path, valuestore::kFileName, path);
    struct stat named, held;
    return lstat(path, &named) == 0 && S_ISREG(named.st_mode) && IsFile(named, device, inode) &&
           static_cast<std::uint64_t>(named.st_size) ==
               key.storeSize.load(std::memory_order_relaxed) &&
           StatDescriptor(fd, held) && IsFile(held, device, inode);
}

}  // namespace

bool RewriteCached(Key& key, const char* name, std::size_t nameLength, DWORD type, const BYTE* data,
                   DWORD size) noexcept {
    if (!key.cached || size > valuestore::kSmallData || nameLength > kCachedNameMax) return false;
    bool done = false;
    if (EnterRewrite(key)) {
        const int fd = key.store.load(std::memory_order_relaxed);
        const std::uint32_t count = key.valueCount.load(std::memory_order_acquire);
        for (std::uint32_t i = 0; i < count && fd >= 0; ++i) {
            const CachedValue& value = key.values[i];
            if (value.nameLength != nameLength || std::memcmp(value.name, name, nameLength) != 0) {
                continue;
            }
            done =
                value.slot.capacity >= size && IsHeldStore(key, fd) &&
                valuestore::HoldsSlot(fd, value.slot, name, nameLength) &&
                valuestore::RewriteSmall(fd, value.slot, name, nameLength, type, data, size) == 0;
            break;
        }
    }
    LeaveRewrite(key);
    return done;
}

void Remember(Key& key, const KeptStore& kept, const char* name, std::size_t nameLength) noexcept {
    if (!key.cached) {
        close(kept.fd);
        return;
    }
    const int current = key.store.load(std::memory_order_relaxed);
    const std::uint64_t device = key.storeDevice.load(std::memory_order_relaxed);
    const std::uint64_t inode = key.storeInode.load(std::memory_order_relaxed);
    // The cached descriptor is ours only while it still refers to the file
    // it was opened on: a number the host closed and reused is left alone.
    struct stat cached;
    const bool currentOurs =
        current >= 0 && fstat(current, &cached) == 0 && IsFile(cached, device, inode);
    const bool sameFile = currentOurs && kept.device == device && kept.inode == inode;
    const bool sameSize = key.storeSize.load(std::memory_order_relaxed) == kept.size;
    const std::uint32_t count = key.valueCount.load(std::memory_order_relaxed);
    bool known = false, moved = false;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (key.values[i].nameLength == nameLength &&
            std::memcmp(key.values[i].name, name, nameLength) == 0) {
            known = true;
            moved = key.values[i].slot.offset != kept.slot.offset ||
                    key.values[i].slot.capacity != kept.slot.capacity;
        }
    }
    if (sameFile && sameSize && !moved) {
        // The file is as the cached slots were found: a name already known
        // keeps its slot, a new one is published by the count alone, so
        // nothing changes under a rewrite in progress.
        close(kept.fd);
        if (!known && count < kCachedValues && nameLength <= kCachedNameMax) {
            CachedValue& value = key.values[count];
            value.nameLength = static_cast<std::uint32_t>(nameLength);
            std::memcpy(value.name, name, nameLength);
            value.slot = kept.slot;
            key.valueCount.store(count + 1, std::memory_order_release);
        }
        return;
    }
    // Another file, or one that grew or shrank (a record appended, which may
    // hide a cached slot, or a repair), or a name whose slot moved (the file
    // rewritten in place by another program): the cached slots go, and the
    // name's takes their place, once the rewrites in progress are done.
    if (!BeginChange(key)) {
        close(kept.fd);
        return;
    }
    if (sameFile) {
        close(kept.fd);
    } else {
        if (currentOurs) close(current);
        key.store.store(kept.fd, std::memory_order_relaxed);
        key.storeDevice.store(kept.device, std::memory_order_relaxed);
        key.storeInode.store(kept.inode, std::memory_order_relaxed);
    }
    std::uint32_t cachedCount = 0;
    if (nameLength <= kCachedNameMax) {
        CachedValue& value = key.values[cachedCount++];
        value.nameLength = static_cast<std::uint32_t>(nameLength);
        std::memcpy(value.name, name, nameLength);
        value.slot = kept.slot;
    }
    key.valueCount.store(cachedCount, std::memory_order_relaxed);
    key.storeSize.store(kept.size, std::memory_order_relaxed);
    EndChange(key);
}

}  // namespace fileregistry
