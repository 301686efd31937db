// Whole reads and writes over a host's byte stream, which may move fewer
// bytes per call than asked. [setup thread]; blocks: for as long as the
// host's stream takes.
#pragma once

#include <cstdint>

#include "vst3/abi/host.h"

namespace vst3 {

// Reads until `size` bytes are in, or the stream gives no more (an error,
// or zero bytes). Answers the count read, or -1 when the stream claims more
// bytes than were asked for.
std::int32_t ReadUpTo(IBStream& stream, void* buffer, std::int32_t size) noexcept;

// Writes all `size` bytes from the stream's current position; false when
// the stream takes fewer.
bool WriteAll(IBStream& stream, void* data, std::int32_t size) noexcept;

}  // namespace vst3
