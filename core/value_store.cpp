#include "core/value_store.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace valuestore {
namespace {

constexpr char kMagic[8] = {'V', 't', 'V', 'a', 'l', 'u', 'e', 's'};
constexpr std::uint32_t kVersion = 1;
constexpr std::uint64_t kHeaderSize = 64;
constexpr std::uint64_t kBlock = 64;
constexpr std::uint32_t kRecordTag = 0x43455256;  // "VREC"
constexpr std::size_t kRecordHeader = 24;         // tag, name length, capacity, 0, check
constexpr std::size_t kSlotHeader = 8;            // size, type
constexpr std::size_t kCheckSize = 8;
// Reads that keep finding a slot in the middle of a write give up after
// this many tries and take the newest value that checks.
constexpr int kReadTries = 64;

constexpr std::uint64_t RoundUp(std::uint64_t value, std::uint64_t to) {
    return (value + to - 1) / to * to;
}

std::uint64_t SlotBytes(std::uint32_t capacity) {
    return kSlotHeader + RoundUp(capacity, 8) + kCheckSize;
}

std::uint64_t HeaderBytes(std::size_t nameLength) {
    return RoundUp(kRecordHeader + nameLength, kBlock);
}

std::uint64_t RecordBytes(std::size_t nameLength, std::uint32_t capacity) {
    return HeaderBytes(nameLength) + RoundUp(SlotBytes(capacity), kBlock);
}

// FNV-1a over the bytes, from a seed, finished with a 64-bit mix so that
// every input bit reaches every output bit.
struct Hash {
    std::uint64_t h;
    explicit Hash(std::uint64_t seed) : h(0xcbf29ce484222325ull ^ (seed * 0x9E3779B97F4A7C15ull)) {}
    void Add(const void* bytes, std::size_t size) {
        const auto* p = static_cast<const std::uint8_t*>(bytes);
        for (std::size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
    }
    void Add32(std::uint32_t v) {
        const std::uint8_t b[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                                   static_cast<std::uint8_t>(v >> 16),
                                   static_cast<std::uint8_t>(v >> 24)};
        Add(b, sizeof b);
    }
    std::uint64_t Final() const {
        std::uint64_t x = h;
        x ^= x >> 33;
        x *= 0xff51afd7ed558ccdull;
        x ^= x >> 33;
        x *= 0xc4ceb9fe1a85ec53ull;
        x ^= x >> 33;
        return x;
    }
};

void Put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void Put64(std::uint8_t* p, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint32_t Get32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint64_t Get64(const std::uint8_t* p) {
    return static_cast<std::uint64_t>(Get32(p)) | static_cast<std::uint64_t>(Get32(p + 4)) << 32;
}

// Reads up to size bytes at offset; the count read, or -1.
ssize_t ReadAt(int fd, void* buffer, std::size_t size, std::uint64_t offset) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = pread(fd, static_cast<std::uint8_t*>(buffer) + done, size - done,
                                  static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

// A write that starts at or past the process's file size limit would raise
// SIGXFSZ in the host, and one that crosses it would be cut short: every
// write is checked against the limit as it is now (a host may lower it at
// any time) and refused before it is made. A limit lowered by another
// thread between the check and the write is not caught.
bool WithinSizeLimit(std::uint64_t end) {
    rlimit limit{};
    return getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
           end <= limit.rlim_cur;
}

// One write of the pieces at offset. The kernel takes a vector write as one
// write; a short one is finished by further writes.
int WriteAt(int fd, iovec* parts, int count, std::uint64_t offset) {
    std::uint64_t total = 0;
    for (int i = 0; i < count; ++i) total += parts[i].iov_len;
    if (!WithinSizeLimit(offset + total)) return EFBIG;
    while (count > 0) {
        const ssize_t put = pwritev(fd, parts, count, static_cast<off_t>(offset));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return put < 0 ? errno : EIO;
        auto left = static_cast<std::size_t>(put);
        offset += left;
        while (count > 0 && left >= parts->iov_len) {
            left -= parts->iov_len;
            ++parts;
            --count;
        }
        if (count > 0) {
            parts->iov_base = static_cast<std::uint8_t*>(parts->iov_base) + left;
            parts->iov_len -= left;
        }
    }
    return 0;
}

enum class HeaderState { kOurs, kOtherVersion, kDamaged, kUnreadable };

// The header of a file that is not empty. The magic and the version come
// first: a header of another version is left alone whatever follows them,
// since its size and where its check lies are that version's own.
HeaderState ReadHeader(int fd) {
    std::uint8_t header[kHeaderSize];
    const ssize_t got = ReadAt(fd, header, sizeof header, 0);
    if (got < 0) return HeaderState::kUnreadable;
    const auto length = static_cast<std::size_t>(got);
    if (length < sizeof kMagic + 4 || std::memcmp(header, kMagic, sizeof kMagic) != 0) {
        return HeaderState::kDamaged;
    }
    if (Get32(header + 8) != kVersion) return HeaderState::kOtherVersion;
    if (length < sizeof header) return HeaderState::kDamaged;
    Hash hash(0);
    hash.Add(header, 56);
    if (Get64(header + 56) != hash.Final()) return HeaderState::kDamaged;
    if (Get32(header + 12) != kHeaderSize) return HeaderState::kOtherVersion;
    return HeaderState::kOurs;
}

struct Record {
    std::uint64_t offset = 0;
    std::uint64_t end = 0;
    std::uint32_t capacity = 0;
    bool matches = false;
};

// The record at offset, if its header checks and it lies within the file;
// whether its name is the one looked for.
bool ParseRecord(int fd, std::uint64_t offset, std::uint64_t fileSize, const char* name,
                 std::size_t nameLength, Record& record) {
    std::uint8_t buffer[kRecordHeader + kMaxName];
    if (offset + kRecordHeader > fileSize) return false;
    const std::uint64_t wanted =
        fileSize - offset < sizeof buffer ? fileSize - offset : sizeof buffer;
    const ssize_t got = ReadAt(fd, buffer, static_cast<std::size_t>(wanted), offset);
    if (got < static_cast<ssize_t>(kRecordHeader)) return false;
    const std::uint32_t storedLength = Get32(buffer + 4);
    const std::uint32_t capacity = Get32(buffer + 8);
    if (Get32(buffer) != kRecordTag || storedLength > kMaxName || capacity > kMaxData ||
        Get32(buffer + 12) != 0 || kRecordHeader + storedLength > static_cast<std::size_t>(got)) {
        return false;
    }
    Hash hash(offset);
    hash.Add(buffer, 16);
    hash.Add(buffer + kRecordHeader, storedLength);
    if (Get64(buffer + 16) != hash.Final()) return false;
    const std::uint64_t end = offset + RecordBytes(storedLength, capacity);
    if (end > fileSize) return false;
    record.offset = offset;
    record.end = end;
    record.capacity = capacity;
    record.matches =
        storedLength == nameLength && std::memcmp(buffer + kRecordHeader, name, nameLength) == 0;
    return true;
}

std::uint64_t SlotOffset(const Record& record, std::size_t nameLength) {
    return record.offset + HeaderBytes(nameLength);
}

enum class SlotState { kWhole, kTorn, kUnreadable };

// Reads and checks the slot; copies the data when it fits `capacity`.
SlotState ReadSlot(int fd, std::uint64_t slot, std::uint32_t slotCapacity, const char* name,
                   std::size_t nameLength, std::uint8_t* data, std::uint32_t capacity, Query& out,
                   bool& copied) {
    copied = false;
    std::uint8_t head[kSlotHeader];
    if (ReadAt(fd, head, sizeof head, slot) != static_cast<ssize_t>(sizeof head)) {
        return SlotState::kUnreadable;
    }
    const std::uint32_t size = Get32(head);
    const std::uint32_t type = Get32(head + 4);
    if (size > slotCapacity) return SlotState::kTorn;
    Hash hash(slot);
    hash.Add(name, nameLength);
    hash.Add(head, sizeof head);
    const std::uint64_t dataOffset = slot + kSlotHeader;
    if (data != nullptr && size <= capacity) {
        // Straight into the caller's buffer, then checked there.
        if (ReadAt(fd, data, size, dataOffset) != static_cast<ssize_t>(size)) {
            return SlotState::kUnreadable;
        }
        hash.Add(data, size);
        copied = true;
    } else {
        std::uint8_t chunk[4096];
        for (std::uint32_t done = 0; done < size;) {
            const std::uint32_t step =
                size - done < sizeof chunk ? size - done : static_cast<std::uint32_t>(sizeof chunk);
            if (ReadAt(fd, chunk, step, dataOffset + done) != static_cast<ssize_t>(step)) {
                return SlotState::kUnreadable;
            }
            hash.Add(chunk, step);
            done += step;
        }
    }
    std::uint8_t check[kCheckSize];
    if (ReadAt(fd, check, sizeof check, dataOffset + RoundUp(size, 8)) !=
        static_cast<ssize_t>(sizeof check)) {
        return SlotState::kUnreadable;
    }
    if (Get64(check) != hash.Final()) return SlotState::kTorn;
    out.size = size;
    out.type = type;
    return SlotState::kWhole;
}

std::uint64_t FileSize(int fd, bool& ok) {
    struct stat info {};
    ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 0;
    return ok ? static_cast<std::uint64_t>(info.st_size) : 0;
}

// The slot bytes around the data: size and type before, padding and check
// after. `tail` has room for 7 padding bytes and the check. The check
// covers the record's name too, so that a slot written where another name's
// record now lies (the file rewritten in place by another program) never
// checks as that name's value.
void SlotFrame(std::uint64_t slot, const char* name, std::size_t nameLength, std::uint32_t type,
               const std::uint8_t* data, std::uint32_t size, std::uint8_t (&head)[kSlotHeader],
               std::uint8_t (&tail)[16], std::size_t& tailSize) {
    Put32(head, size);
    Put32(head + 4, type);
    Hash hash(slot);
    hash.Add(name, nameLength);
    hash.Add(head, sizeof head);
    if (size > 0) hash.Add(data, size);
    const std::size_t padding = static_cast<std::size_t>(RoundUp(size, 8) - size);
    std::memset(tail, 0, padding);
    Put64(tail + padding, hash.Final());
    tailSize = padding + kCheckSize;
}

}  // namespace

Found Read(int fd, const char* name, std::size_t nameLength, std::uint8_t* data,
           std::uint32_t capacity, Query& out) noexcept {
    if (nameLength > kMaxName) return Found::kNoValue;
    for (int attempt = 0; attempt < kReadTries; ++attempt) {
        bool ok = false;
        const std::uint64_t fileSize = FileSize(fd, ok);
        if (!ok || fileSize == 0 || ReadHeader(fd) != HeaderState::kOurs) return Found::kNotAStore;
        // The newest record of the name whose slot checks, and whether a
        // newer one of the name was caught in the middle of a write.
        bool found = false, inBuffer = false, newerTorn = false;
        Query best;
        std::uint64_t bestSlot = 0;
        std::uint32_t bestCapacity = 0;
        for (std::uint64_t offset = kHeaderSize;;) {
            Record record;
            if (!ParseRecord(fd, offset, fileSize, name, nameLength, record)) break;
            offset = record.end;
            if (!record.matches) continue;
            Query slot;
            bool copied = false;
            const std::uint64_t slotOffset = SlotOffset(record, nameLength);
            const SlotState state = ReadSlot(fd, slotOffset, record.capacity, name, nameLength,
                                             data, capacity, slot, copied);
            if (state == SlotState::kWhole) {
                found = true;
                inBuffer = copied;
                newerTorn = false;
                best = slot;
                bestSlot = slotOffset;
                bestCapacity = record.capacity;
            } else {
                newerTorn = true;
                if (copied) inBuffer = false;  // the buffer now holds the torn copy
            }
        }
        if (newerTorn && attempt + 1 < kReadTries) {
            sched_yield();
            continue;
        }
        if (!found) return Found::kNoValue;
        if (data != nullptr && best.size > capacity) {
            out = best;
            return Found::kMoreData;
        }
        if (data != nullptr && !inBuffer) {
            // An older value is taken: its data again, into the buffer.
            bool copied = false;
            if (ReadSlot(fd, bestSlot, bestCapacity, name, nameLength, data, capacity, best,
                         copied) != SlotState::kWhole ||
                best.size > capacity) {
                continue;
            }
        }
        out = best;
        return Found::kValue;
    }
    return Found::kNoValue;
}

std::uint64_t Checksum(std::uint64_t seed, const void* bytes, std::size_t size) noexcept {
    Hash hash(seed);
    hash.Add(bytes, size);
    return hash.Final();
}

int Initialise(int fd) noexcept {
    std::uint8_t header[kHeaderSize] = {};
    std::memcpy(header, kMagic, sizeof kMagic);
    Put32(header + 8, kVersion);
    Put32(header + 12, kHeaderSize);
    Hash hash(0);
    hash.Add(header, 56);
    Put64(header + 56, hash.Final());
    iovec part{header, sizeof header};
    return WriteAt(fd, &part, 1, 0);
}

bool HoldsSlot(int fd, const Slot& slot, const char* name, std::size_t nameLength) noexcept {
    if (nameLength > kMaxName || slot.offset < kHeaderSize + HeaderBytes(nameLength)) return false;
    if (ReadHeader(fd) != HeaderState::kOurs) return false;
    const std::uint64_t offset = slot.offset - HeaderBytes(nameLength);
    Record record;
    return ParseRecord(fd, offset, offset + RecordBytes(nameLength, slot.capacity), name,
                       nameLength, record) &&
           record.matches && record.capacity == slot.capacity;
}

int RewriteSmall(int fd, const Slot& slot, const char* name, std::size_t nameLength,
                 std::uint32_t type, const std::uint8_t* data, std::uint32_t size) noexcept {
    if (size > kSmallData || size > slot.capacity) return EINVAL;
    std::uint8_t buffer[kBlock];
    std::uint8_t head[kSlotHeader];
    std::uint8_t tail[16];
    std::size_t tailSize = 0;
    SlotFrame(slot.offset, name, nameLength, type, data, size, head, tail, tailSize);
    std::memcpy(buffer, head, sizeof head);
    if (size > 0) std::memcpy(buffer + sizeof head, data, size);
    std::memcpy(buffer + sizeof head + size, tail, tailSize);
    const std::size_t total = sizeof head + size + tailSize;
    if (!WithinSizeLimit(slot.offset + total)) return EFBIG;
    for (;;) {
        const ssize_t put = pwrite(fd, buffer, total, static_cast<off_t>(slot.offset));
        if (put < 0 && errno == EINTR) continue;
        if (put == static_cast<ssize_t>(total)) return 0;
        return put < 0 ? errno : EIO;
    }
}

int WriteLocked(int fd, const char* name, std::size_t nameLength, std::uint32_t type,
                const std::uint8_t* data, std::uint32_t size, Slot& slot) noexcept {
    if (nameLength > kMaxName || size > kMaxData) return EINVAL;
    bool ok = false;
    std::uint64_t fileSize = FileSize(fd, ok);
    if (!ok) return EBADMSG;
    if (fileSize == 0) {
        if (const int error = Initialise(fd); error != 0) return error;
        fileSize = kHeaderSize;
    } else {
        switch (ReadHeader(fd)) {
            case HeaderState::kOurs: break;
            case HeaderState::kOtherVersion: return EPROTO;
            case HeaderState::kDamaged: return EBADMSG;
            case HeaderState::kUnreadable: return errno != 0 ? errno : EIO;
        }
    }
    // The last record of the name, and the end of the last whole record.
    Record last;
    bool haveLast = false;
    std::uint64_t end = kHeaderSize;
    for (;;) {
        Record record;
        if (!ParseRecord(fd, end, fileSize, name, nameLength, record)) break;
        end = record.end;
        if (record.matches) {
            last = record;
            haveLast = true;
        }
    }
    if (haveLast && size <= last.capacity) {
        slot = {SlotOffset(last, nameLength), last.capacity};
        if (size <= kSmallData) return RewriteSmall(fd, slot, name, nameLength, type, data, size);
        std::uint8_t head[kSlotHeader];
        std::uint8_t tail[16];
        std::size_t tailSize = 0;
        SlotFrame(slot.offset, name, nameLength, type, data, size, head, tail, tailSize);
        iovec parts[3] = {
            {head, sizeof head}, {const_cast<std::uint8_t*>(data), size}, {tail, tailSize}};
        return WriteAt(fd, parts, 3, slot.offset);
    }
    // A tail that is not a whole record (a write cut short, or damage) is
    // cut off, so that the new record follows the last whole one.
    if (end < fileSize && ftruncate(fd, static_cast<off_t>(end)) != 0) return errno;

    // Appended in one write: header, name, padding, then the slot. The
    // capacity leaves room to grow a little without another record.
    const std::uint32_t capacity = static_cast<std::uint32_t>(RoundUp(size, 8));
    std::uint8_t header[kRecordHeader];
    Put32(header, kRecordTag);
    Put32(header + 4, static_cast<std::uint32_t>(nameLength));
    Put32(header + 8, capacity);
    Put32(header + 12, 0);
    Hash hash(end);
    hash.Add(header, 16);
    hash.Add(name, nameLength);
    Put64(header + 16, hash.Final());
    static constexpr std::uint8_t kZeros[kBlock] = {};
    const std::uint64_t slotOffset = end + HeaderBytes(nameLength);
    std::uint8_t head[kSlotHeader];
    std::uint8_t tail[16];
    std::size_t tailSize = 0;
    SlotFrame(slotOffset, name, nameLength, type, data, size, head, tail, tailSize);
    const std::uint64_t slotUsed = kSlotHeader + size + tailSize;
    const std::uint64_t slotEnd = slotOffset + RoundUp(SlotBytes(capacity), kBlock);
    iovec parts[6] = {
        {header, sizeof header},
        {const_cast<char*>(name), nameLength},
        {const_cast<std::uint8_t*>(kZeros),
         static_cast<std::size_t>(slotOffset - end - kRecordHeader - nameLength)},
        {head, sizeof head},
        {const_cast<std::uint8_t*>(data), size},
        {tail, tailSize},
    };
    // The rest of the record's last block is written as zeros too, so the
    // file ends on a record boundary.
    iovec all[7];
    int count = 0;
    for (const iovec& part : parts) {
        if (part.iov_len > 0) all[count++] = part;
    }
    const std::uint64_t rest = slotEnd - slotOffset - slotUsed;
    if (rest > 0)
        all[count++] = {const_cast<std::uint8_t*>(kZeros), static_cast<std::size_t>(rest)};
    if (const int error = WriteAt(fd, all, count, end); error != 0) return error;
    slot = {slotOffset, capacity};
    return 0;
}

}  // namespace valuestore
