// The component state, the plug-in's own format: 20 bytes, little-endian.
//   0  4 bytes  magic "Vtdm"
//   4  uint32   version, 1
//   8  3 × float32 bit patterns: the plain values of parameters 0, 1, 2
//              (Samples, Seconds, SamplesOrSeconds), in their own units
// Plain floats, as the programs and the remembered values hold them, taken
// back as they are (no range, any bit pattern, as the remembered values
// are): a restore puts back exactly the values the instance held when it
// was saved, with no conversion through normalised values (which could move
// a value that is not a whole sample). The length is fixed: anything
// shorter or longer is not a state of this version. Every function here is
// [any host thread]: none blocks, allocates or keeps state.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/param_info.h"

namespace vst3 {

inline constexpr std::size_t kStateSize = 20;
inline constexpr std::uint32_t kStateVersion = 1;
inline constexpr std::size_t kStateValues = kNumParams;

struct StateValues {
    float plain[kStateValues];  // by parameter ID
};

void EncodeState(const StateValues& values, std::uint8_t (&bytes)[kStateSize]) noexcept;
// True when bytes hold exactly one state of this version; then *values
// holds its values. Nothing written otherwise.
bool DecodeState(const std::uint8_t* bytes, std::size_t size, StateValues* values) noexcept;

}  // namespace vst3
