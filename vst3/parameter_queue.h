// The value a block's parameter queue leaves a parameter at. [audio thread]:
// reads the host's queue only, allocates nothing.
#pragma once

#include <cstdint>

#include "vst3/abi/host.h"

namespace vst3 {

// The value of the queue's last valid point, in *value; false when it has
// none. A point is valid when the queue hands it over (kResultOk), its value
// is a normalised number (0..1), its offset lies within the block (0 ..
// numSamples - 1, or 0 for a block of no samples) and is not before the
// previous valid point's. Invalid points are skipped, never read past.
bool LastValidPoint(IParamValueQueue& queue, std::int32_t numSamples, ParamValue* value) noexcept;

}  // namespace vst3
