/*
 * Records the plug-in's calls in atomic counters and a pending flag word, which the host takes
 * after each block. Nothing is acted on here.
 */
#include "vst3_component_handler.h"

namespace vst3host {

vst3::tresult ComponentHandler::beginEdit(vst3::ParamID) { return vst3::kResultOk; }

vst3::tresult ComponentHandler::performEdit(vst3::ParamID, vst3::ParamValue) {
    edits_.fetch_add(1);
    return vst3::kResultOk;
}

vst3::tresult ComponentHandler::endEdit(vst3::ParamID) { return vst3::kResultOk; }

vst3::tresult ComponentHandler::restartComponent(std::int32_t flags) {
    restarts_.fetch_add(1);
    if (flags & vst3::kLatencyChanged) latencyRestarts_.fetch_add(1);
    if (inProcess_.load()) restartsInProcess_.fetch_add(1);
    // Flags from several calls accumulate by OR until takePending clears them.
    pending_.fetch_or(flags);
    return (flags & vst3::kIoChanged) ? vst3::kNotImplemented : vst3::kResultOk;
}

}  // namespace vst3host
