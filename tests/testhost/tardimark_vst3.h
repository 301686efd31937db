// Tardimark's VST3 bundle as a host sees it: the bundle beside the test
// executables, and its parameters' IDs. Stated here on their own, rather
// than taken from the product's headers, so that a change there shows here.
#pragma once

#include <cstdint>
#include <string>

#include "testhost/plugin_loader.h"

namespace testhost {

inline constexpr char kTardimarkBundle[] = "Tardimark.vst3";

inline std::string TardimarkBundle() { return BesideExecutable(kTardimarkBundle); }

// The parameters' IDs, as the host addresses them, and their normalised
// values: Samples n × 4096 whole samples, Seconds n seconds, the mode
// Samples below 0.5 and Seconds from 0.5.
namespace vst3param {
inline constexpr std::uint32_t kSamples = 0;
inline constexpr std::uint32_t kSeconds = 1;
inline constexpr std::uint32_t kSamplesOrSeconds = 2;
}  // namespace vst3param

}  // namespace testhost
