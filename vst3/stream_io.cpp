/*
 * Loops over the host's stream calls, moving past as many bytes as each call reports, until the
 * whole size is done.
 */
#include "vst3/stream_io.h"

namespace vst3 {

std::int32_t ReadUpTo(IBStream& stream, void* buffer, std::int32_t size) noexcept {
    auto* at = static_cast<std::uint8_t*>(buffer);
    std::int32_t done = 0;
    while (done < size) {
        std::int32_t n = 0;
        if (stream.read(at + done, size - done, &n) != kResultOk || n <= 0) break;
        // A count above what was asked is answered -1, kept apart from a short read.
        if (n > size - done) return -1;
        done += n;
    }
    return done;
}

bool WriteAll(IBStream& stream, void* data, std::int32_t size) noexcept {
    auto* at = static_cast<std::uint8_t*>(data);
    std::int32_t done = 0;
    while (done < size) {
        std::int32_t n = 0;
        if (stream.write(at + done, size - done, &n) != kResultOk || n <= 0 || n > size - done)
            return false;
        done += n;
    }
    return true;
}

}  // namespace vst3
