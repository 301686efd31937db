/*
 * Turns three plain parameter floats into the fixed 20-byte record and back. Every integer is
 * written byte by byte, low byte first, so the record reads the same on any machine; decoding
 * checks length, tag and version before it writes anything.
 */
#include "vst3/state_format.h"

#include <bit>
#include <cstring>

namespace vst3 {
namespace {

constexpr std::uint8_t kMagic[4] = {'V', 't', 'd', 'm'};

void PutU32(std::uint8_t* at, std::uint32_t v) noexcept {
    // Byte i takes bits 8i to 8i+7: 0x01020304 is stored as 04 03 02 01.
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint32_t GetU32(const std::uint8_t* at) noexcept {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(at[i]) << (8 * i);
    return v;
}

}  // namespace

void EncodeState(const StateValues& values, std::uint8_t (&bytes)[kStateSize]) noexcept {
    std::memcpy(bytes, kMagic, sizeof kMagic);
    PutU32(bytes + 4, kStateVersion);
    for (std::size_t i = 0; i < kStateValues; ++i)
        PutU32(bytes + 8 + 4 * i, std::bit_cast<std::uint32_t>(values.plain[i]));
}

bool DecodeState(const std::uint8_t* bytes, std::size_t size, StateValues* values) noexcept {
    if (!bytes || !values || size != kStateSize) return false;
    if (std::memcmp(bytes, kMagic, sizeof kMagic) != 0 || GetU32(bytes + 4) != kStateVersion)
        return false;
    StateValues decoded{};
    for (std::size_t i = 0; i < kStateValues; ++i)
        decoded.plain[i] = std::bit_cast<float>(GetU32(bytes + 8 + 4 * i));
    *values = decoded;
    return true;
}

}  // namespace vst3
