// The component handler a host gives the controller: it records what the
// plug-in tells the host. restartComponent is accepted from any thread,
// the audio thread included, and only recorded; the host acts on the flags
// between blocks (Instance::process), as a host that caches the latency
// re-reads it after the current block.
#pragma once

#include <atomic>
#include <cstdint>

#include "vst3/abi/host.h"
#include "vst3_host_object.h"

namespace vst3host {

class ComponentHandler final : public HostObject<vst3::IComponentHandler> {
public:
    // [any host thread] performEdit is counted; the others only answer.
    vst3::tresult VST3_CALL beginEdit(vst3::ParamID id) override;
    vst3::tresult VST3_CALL performEdit(vst3::ParamID id, vst3::ParamValue normalized) override;
    vst3::tresult VST3_CALL endEdit(vst3::ParamID id) override;
    // [any host thread] Adds flags to the pending ones. kIoChanged is not
    // supported (kNotImplemented, as hosts that cannot rebuild buses
    // answer); everything else kResultOk.
    vst3::tresult VST3_CALL restartComponent(std::int32_t flags) override;

    // The host's side. [any host thread]
    // The flags asked for since the last take, cleared.
    std::int32_t takePending() { return pending_.exchange(0); }
    std::int32_t pending() const { return pending_.load(); }
    // Calls of restartComponent: all, those with kLatencyChanged, and those
    // that came while the host was inside process (see setInProcess).
    int restarts() const { return restarts_.load(); }
    int latencyRestarts() const { return latencyRestarts_.load(); }
    int restartsInProcess() const { return restartsInProcess_.load(); }
    int edits() const { return edits_.load(); }
    // Marks the host's process call, so that a restart can be told apart
    // by where it came from. [audio thread]
    void setInProcess(bool inside) { inProcess_.store(inside); }

private:
    std::atomic<std::int32_t> pending_{0};
    std::atomic<int> restarts_{0}, latencyRestarts_{0}, restartsInProcess_{0}, edits_{0};
    std::atomic<bool> inProcess_{false};
};

}  // namespace vst3host
