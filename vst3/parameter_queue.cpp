/*
 * Finds the value a block's queue leaves a parameter at by scanning its points in order.
 */
#include "vst3/parameter_queue.h"

namespace vst3 {

bool LastValidPoint(IParamValueQueue& queue, std::int32_t numSamples, ParamValue* value) noexcept {
    // A 64-sample block accepts offsets 0 to 63; an empty block accepts only offset 0.
    const std::int32_t lastOffset = numSamples > 0 ? numSamples - 1 : 0;
    const std::int32_t points = queue.getPointCount();
    std::int32_t previous = 0;
    bool found = false;
    for (std::int32_t k = 0; k < points; ++k) {
        std::int32_t offset = -1;
        ParamValue v = -1.0;
        if (queue.getPoint(k, &offset, &v) != kResultOk) continue;
        if (offset < previous || offset > lastOffset || !(v >= 0.0 && v <= 1.0)) continue;
        previous = offset;
        *value = v;
        found = true;
    }
    return found;
}

}  // namespace vst3
