/*
 * An in-memory byte stream through which a plug-in reads and writes its state: one byte vector and
 * a position, which may lie past the end after a seek. Reads past the end give zero bytes and
 * kResultOk. Writes past the end fill the gap with zeros. Growth stops at kMaxBytes.
 */
#include "vst3_memory_stream.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace vst3host {
namespace {
// A stream grows to this size at most (a write beyond: kOutOfMemory), so
// that a seek far past the end followed by a write cannot exhaust memory.
constexpr std::int64_t kMaxBytes = std::int64_t{1} << 26;
}  // namespace

MemoryStream::MemoryStream(std::vector<char> bytes, std::int64_t position)
    : bytes_(std::move(bytes)), position_(std::max<std::int64_t>(position, 0)) {}

vst3::tresult MemoryStream::read(void* buffer, std::int32_t n, std::int32_t* nRead) {
    if (nRead) *nRead = 0;
    if (n < 0 || (!buffer && n > 0)) return vst3::kInvalidArgument;
    const auto size = static_cast<std::int64_t>(bytes_.size());
    // A position past the end leaves nothing to read rather than a negative count.
    const std::int64_t available = std::max<std::int64_t>(size - position_, 0);
    const auto count = static_cast<std::int32_t>(std::min<std::int64_t>(n, available));
    if (count > 0) {
        std::memcpy(buffer, bytes_.data() + position_, static_cast<std::size_t>(count));
        position_ += count;
    }
    if (nRead) *nRead = count;
    return vst3::kResultOk;
}

vst3::tresult MemoryStream::write(void* buffer, std::int32_t n, std::int32_t* nWritten) {
    if (nWritten) *nWritten = 0;
    if (n < 0 || (!buffer && n > 0)) return vst3::kInvalidArgument;
    // Written this way so that position_ + n cannot overflow. With position 2^26 − 10 and n = 20,
    // the write is refused.
    if (position_ > kMaxBytes - n) return vst3::kOutOfMemory;
    const auto end = static_cast<std::size_t>(position_ + n);
    if (end > bytes_.size()) bytes_.resize(end, '\0');
    if (n > 0) std::memcpy(bytes_.data() + position_, buffer, static_cast<std::size_t>(n));
    position_ += n;
    if (nWritten) *nWritten = n;
    return vst3::kResultOk;
}

vst3::tresult MemoryStream::seek(std::int64_t pos, std::int32_t mode, std::int64_t* result) {
    std::int64_t base = 0;
    switch (mode) {
        case vst3::kIBSeekSet: base = 0; break;
        case vst3::kIBSeekCur: base = position_; break;
        case vst3::kIBSeekEnd: base = static_cast<std::int64_t>(bytes_.size()); break;
        default: return vst3::kInvalidArgument;
    }
    // pos < −base keeps the result non-negative: kIBSeekCur at 100 accepts −100 but not −101.
    if (pos < -base || pos > kMaxBytes) return vst3::kInvalidArgument;
    position_ = base + pos;
    if (result) *result = position_;
    return vst3::kResultOk;
}

vst3::tresult MemoryStream::tell(std::int64_t* pos) {
    if (!pos) return vst3::kInvalidArgument;
    *pos = position_;
    return vst3::kResultOk;
}

}  // namespace vst3host
