// An empty event list, as a host passes for an effect without event buses
// (a host may pass it rather than null).
#pragma once

#include "vst3/abi/host.h"
#include "vst3_host_object.h"

namespace vst3host {

class EventList final : public HostObject<vst3::IEventList> {
public:
    // [audio thread] No events; getEvent answers kResultFalse, and events
    // added are dropped (kResultFalse).
    std::int32_t VST3_CALL getEventCount() override { return 0; }
    vst3::tresult VST3_CALL getEvent(std::int32_t, vst3::Event*) override {
        return vst3::kResultFalse;
    }
    vst3::tresult VST3_CALL addEvent(vst3::Event*) override { return vst3::kResultFalse; }
};

}  // namespace vst3host
