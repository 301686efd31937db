// One instance of a VST3 class driven as a host drives it. Each step is
// one host call, or the few calls a host makes together, named after what
// the host does; each answers what the plug-in answered, and the instance
// remembers what is up (initialised, controller, handler, active,
// processing), so that teardown undoes exactly that, in the host's order:
// processing off, inactive, processor released, handler taken back,
// controller terminated and released, component terminated and released.
// The raw interfaces stay available for calls outside the steps.
//
// The latency is followed as a host that caches it does: read when the
// instance is activated, and again after a block during which (or before
// which) the plug-in asked for a restart with kLatencyChanged.
#pragma once

#include <cstdint>
#include <vector>

#include "vst3/abi/component.h"
#include "vst3/abi/controller.h"
#include "vst3/abi/factory.h"
#include "vst3/abi/processor.h"
#include "vst3_component_handler.h"
#include "vst3_host_application.h"
#include "vst3_process_buffers.h"

namespace vst3host {

// The buses as the six passes of a host's bus query find them.
struct Buses {
    std::vector<vst3::BusInfo> audioIn, audioOut, eventIn, eventOut;
    // Channels of each audio bus, in bus order.
    std::vector<int> inputChannels() const;
    std::vector<int> outputChannels() const;
};

class Instance {
public:
    // createInstance(cid16, IComponent). host and handler are borrowed
    // until the instance is destroyed. Throws Error when the factory
    // answers anything but kResultOk and an object. [setup thread]
    Instance(vst3::IPluginFactory* factory, const char* cid16, HostApplication& host,
             ComponentHandler& handler);
    ~Instance();  // teardown()
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    vst3::IComponent* component() const { return component_; }
    vst3::IEditController* controller() const { return controller_; }
    vst3::IAudioProcessor* processor() const { return processor_; }
    // The controller is the component itself (it answered IEditController).
    bool singleObject() const { return singleObject_; }

    // All [setup thread] unless said otherwise.
    vst3::tresult initialize();  // component.initialize(host)
    // The controller: IEditController on the component, else the class
    // getControllerClassId names, made by the factory; then its initialize
    // (for a single object a second one, as hosts do, unless
    // initializeAgain is false). Throws Error when there is none.
    void findController(bool initializeAgain = true);
    vst3::tresult setHandler();  // controller.setComponentHandler(handler)
    // IAudioProcessor on the component; throws Error when absent.
    void findProcessor();
    Buses readBuses() const;
    // getParameterInfo of every index; throws Error when one fails.
    std::vector<vst3::ParameterInfo> readParameters() const;
    // component.getState into a fresh stream, then, if that answered
    // kResultOk, the same bytes to controller.setComponentState. Answers
    // the latter (or the former when it failed).
    vst3::tresult syncControllerState();
    vst3::tresult setupProcessing(double sampleRate, int maxBlock,
                                  std::int32_t mode = vst3::kRealtime);
    // activateBus on every audio bus, then setBusArrangements with each
    // bus's channels (2 → stereo, 1 → mono). Answers setBusArrangements.
    vst3::tresult activateBuses(const Buses& buses);
    // setActive(true), setProcessing(true), then the latency read.
    // [setup thread] or [audio thread]
    void activate();
    // setProcessing(false), setActive(false), for whatever is on.
    void deactivate();
    // One block of frames samples. Input changes reach the plug-in and are
    // emptied afterwards; a kLatencyChanged asked for by then makes the
    // latency read again. [audio thread]: the one thread that processes.
    vst3::tresult process(ProcessBuffers& buffers, int frames, std::int32_t mode = vst3::kRealtime);
    // Everything that is up, undone in the host's order (see above).
    void teardown();

    // The latency as the host knows it, and how often it was read.
    // [the thread that processes, or any once it has stopped]
    std::uint32_t hostLatency() const { return hostLatency_; }
    int latencyReads() const { return latencyReads_; }

    // A host's instantiation from initialize to the state sync: initialize,
    // controller (initialised again), handler, processor, buses,
    // parameters, state sync. Throws Error when a step that must succeed
    // fails. Answers the buses found.
    Buses instantiate();
    // After instantiate: set-up, buses activated, activate.
    void start(double sampleRate, int maxBlock, const Buses& buses);

private:
    vst3::IPluginFactory* factory_;
    HostApplication& host_;
    ComponentHandler& handler_;
    vst3::IComponent* component_ = nullptr;
    vst3::IEditController* controller_ = nullptr;
    vst3::IAudioProcessor* processor_ = nullptr;
    bool singleObject_ = false;
    bool initialized_ = false, controllerInitialized_ = false, handlerSet_ = false;
    bool active_ = false, processing_ = false;
    std::uint32_t hostLatency_ = 0;
    int latencyReads_ = 0;
};

}  // namespace vst3host
