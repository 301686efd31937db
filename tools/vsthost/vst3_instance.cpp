/*
 * Drives one VST3 component through a host's life. The factory makes the component; instantiate
 * initialises it and finds its controller and processor; start sets up processing and activates
 * it; process runs blocks; teardown undoes whatever the flags record. Each step answers the
 * plug-in's tresult, and the steps that must succeed throw Error naming what was asked and
 * answered. The ComponentHandler is shared: process marks itself inside the plug-in's call, then
 * takes the pending restart flags and re-reads the latency on kLatencyChanged.
 */
#include "vst3_instance.h"

#include <string>

#include "vst3_error.h"
#include "vst3_memory_stream.h"

namespace vst3host {
namespace {

std::vector<int> Channels(const std::vector<vst3::BusInfo>& buses) {
    std::vector<int> out;
    for (const auto& b : buses) out.push_back(b.channelCount);
    return out;
}

// The arrangement a host asks for a bus of n channels.
vst3::SpeakerArrangement ArrangementOf(int channels) {
    if (channels == 1) return vst3::kArrMono;
    // Zero or a negative count asks for no speakers.
    if (channels <= 0) return vst3::kArrEmpty;
    // 64 channels or more give every bit set.
    if (channels >= 64) return ~vst3::SpeakerArrangement{0};
    // n channels set the n lowest bits: 3 gives 0b111.
    return (vst3::SpeakerArrangement{1} << channels) - 1;  // 2: L and R, stereo
}

std::string Answer(vst3::tresult r) { return std::to_string(r); }

}  // namespace

std::vector<int> Buses::inputChannels() const { return Channels(audioIn); }
std::vector<int> Buses::outputChannels() const { return Channels(audioOut); }

Instance::Instance(vst3::IPluginFactory* factory, const char* cid16, HostApplication& host,
                   ComponentHandler& handler)
    : factory_(factory), host_(host), handler_(handler) {
    void* obj = nullptr;
    const vst3::tresult r = factory_->createInstance(cid16, vst3::IComponent::iid.data(), &obj);
    // A failing answer and a null object both throw, so component_ is never null once the
    // constructor returns.
    if (r != vst3::kResultOk || !obj)
        throw Error("createInstance(class, IComponent) answered " + Answer(r) +
                    (obj ? "" : " and no object"));
    component_ = static_cast<vst3::IComponent*>(obj);
}

Instance::~Instance() { teardown(); }

vst3::tresult Instance::initialize() {
    const vst3::tresult r = component_->initialize(&host_);
    // Once initialize succeeds the flag stays set, so a later failing call does not keep teardown
    // from terminating the component.
    initialized_ = initialized_ || r == vst3::kResultOk;
    return r;
}

void Instance::findController(bool initializeAgain) {
    void* obj = nullptr;
    if (component_->queryInterface(vst3::IEditController::iid.data(), &obj) == vst3::kResultOk &&
        obj) {
        // The controller pointer carries its own reference from queryInterface, which teardown
        // releases apart from the component's.
        controller_ = static_cast<vst3::IEditController*>(obj);
        singleObject_ = true;
        // Without initializeAgain, controllerInitialized_ stays false, so teardown terminates the
        // single object once, as the component.
        if (!initializeAgain) return;
    } else {
        char cid[16] = {};
        // A separate controller class is named by its 16-byte id and made by the same factory.
        const vst3::tresult r = component_->getControllerClassId(cid);
        if (r != vst3::kResultOk)
            throw Error(
                "no controller: the component answers no IEditController, and "
                "getControllerClassId answered " +
                Answer(r));
        obj = nullptr;
        const vst3::tresult made =
            factory_->createInstance(cid, vst3::IEditController::iid.data(), &obj);
        if (made != vst3::kResultOk || !obj)
            throw Error(
                "no controller: createInstance(controller class, IEditController) "
                "answered " +
                Answer(made));
        controller_ = static_cast<vst3::IEditController*>(obj);
    }
    controller_->initialize(&host_);  // the answer is not needed, as in hosts
    controllerInitialized_ = true;
}

vst3::tresult Instance::setHandler() {
    const vst3::tresult r = controller_->setComponentHandler(&handler_);
    // Only a success is remembered, so teardown takes the handler back only when one was set.
    handlerSet_ = handlerSet_ || r == vst3::kResultOk;
    return r;
}

void Instance::findProcessor() {
    void* obj = nullptr;
    const vst3::tresult r = component_->queryInterface(vst3::IAudioProcessor::iid.data(), &obj);
    if (r != vst3::kResultOk || !obj)
        throw Error("the component answers no IAudioProcessor (" + Answer(r) + ")");
    processor_ = static_cast<vst3::IAudioProcessor*>(obj);
}

Buses Instance::readBuses() const {
    Buses buses;
    // The passes run in a fixed order, one list each, so index i in a list is the plug-in's bus
    // index i.
    const struct {
        std::int32_t type, direction;
        std::vector<vst3::BusInfo>* list;
    } passes[] = {
        {vst3::kAudio, vst3::kInput, &buses.audioIn},
        {vst3::kAudio, vst3::kOutput, &buses.audioOut},
        {vst3::kEvent, vst3::kInput, &buses.eventIn},
        {vst3::kEvent, vst3::kOutput, &buses.eventOut},
    };
    for (const auto& pass : passes) {
        // A negative count runs no loop and leaves the list empty.
        const std::int32_t count = component_->getBusCount(pass.type, pass.direction);
        for (std::int32_t i = 0; i < count; ++i) {
            vst3::BusInfo info{};
            const vst3::tresult r = component_->getBusInfo(pass.type, pass.direction, i, &info);
            if (r != vst3::kResultOk)
                throw Error("getBusInfo(" + std::to_string(pass.type) + ", " +
                            std::to_string(pass.direction) + ", " + std::to_string(i) +
                            ") answered " + Answer(r));
            pass.list->push_back(info);
        }
    }
    return buses;
}

std::vector<vst3::ParameterInfo> Instance::readParameters() const {
    std::vector<vst3::ParameterInfo> out;
    const std::int32_t count = controller_->getParameterCount();
    for (std::int32_t i = 0; i < count; ++i) {
        vst3::ParameterInfo info{};
        const vst3::tresult r = controller_->getParameterInfo(i, &info);
        if (r != vst3::kResultOk)
            throw Error("getParameterInfo(" + std::to_string(i) + ") answered " + Answer(r));
        out.push_back(info);
    }
    return out;
}

vst3::tresult Instance::syncControllerState() {
    MemoryStream state;
    const vst3::tresult r = component_->getState(&state);
    if (r != vst3::kResultOk) return r;
    // The read must start at the first byte the component wrote; without the rewind the controller
    // would read from the end and find nothing.
    state.rewind();
    return controller_->setComponentState(&state);
}

vst3::tresult Instance::setupProcessing(double sampleRate, int maxBlock, std::int32_t mode) {
    // The sample size is always kSample32, whatever mode is asked.
    vst3::ProcessSetup setup{mode, vst3::kSample32, maxBlock, sampleRate};
    return processor_->setupProcessing(&setup);
}

vst3::tresult Instance::activateBuses(const Buses& buses) {
    std::vector<vst3::SpeakerArrangement> in, out;
    for (std::size_t i = 0; i < buses.audioIn.size(); ++i) {
        // The answer of each activateBus is ignored; only setBusArrangements is answered.
        component_->activateBus(vst3::kAudio, vst3::kInput, static_cast<std::int32_t>(i), 1);
        in.push_back(ArrangementOf(buses.audioIn[i].channelCount));
    }
    for (std::size_t i = 0; i < buses.audioOut.size(); ++i) {
        component_->activateBus(vst3::kAudio, vst3::kOutput, static_cast<std::int32_t>(i), 1);
        out.push_back(ArrangementOf(buses.audioOut[i].channelCount));
    }
    return processor_->setBusArrangements(in.data(), static_cast<std::int32_t>(in.size()),
                                          out.data(), static_cast<std::int32_t>(out.size()));
}

void Instance::activate() {
    component_->setActive(1);
    active_ = true;
    // The latency is read only after processing is on, and each read is counted so a test can see
    // how often it was re-read.
    processor_->setProcessing(1);
    processing_ = true;
    hostLatency_ = processor_->getLatencySamples();
    ++latencyReads_;
}

void Instance::deactivate() {
    // Each half is undone only if it was done, so deactivate may run twice or before activate.
    // Processing stops before the component goes inactive.
    if (processing_) processor_->setProcessing(0);
    processing_ = false;
    if (active_) component_->setActive(0);
    active_ = false;
}

vst3::tresult Instance::process(ProcessBuffers& buffers, int frames, std::int32_t mode) {
    // The mark brackets only the plug-in's call, so a restart from inside process counts in
    // restartsInProcess.
    handler_.setInProcess(true);
    const vst3::tresult r = processor_->process(buffers.data(frames, mode));
    handler_.setInProcess(false);
    // A negative frame count is passed on as 0.
    buffers.finishBlock(frames > 0 ? frames : 0);
    // All pending flags are taken, and so cleared, after every block. A kLatencyChanged asked for
    // before the block is also seen here.
    if (handler_.takePending() & vst3::kLatencyChanged) {
        hostLatency_ = processor_->getLatencySamples();
        ++latencyReads_;
    }
    return r;
}

void Instance::teardown() {
    // deactivate runs only with a processor, as activate cannot have run without one.
    if (processor_) deactivate();
    if (processor_) processor_->release();
    processor_ = nullptr;
    if (controller_) {
        // The handler is cleared before terminate; then the controller is released.
        if (handlerSet_) controller_->setComponentHandler(nullptr);
        if (controllerInitialized_) controller_->terminate();
        controller_->release();
    }
    controller_ = nullptr;
    // Flags are reset with the pointers, so a second teardown, such as the destructor after an
    // explicit call, does nothing.
    handlerSet_ = controllerInitialized_ = false;
    if (component_) {
        // The component is terminated and released last, after its controller.
        if (initialized_) component_->terminate();
        component_->release();
    }
    component_ = nullptr;
    initialized_ = false;
}

Buses Instance::instantiate() {
    const vst3::tresult r = initialize();
    // Only initialize and setComponentHandler are checked here; findController and findProcessor
    // throw on their own.
    if (r != vst3::kResultOk) throw Error("initialize answered " + Answer(r));
    findController();
    const vst3::tresult handled = setHandler();
    if (handled != vst3::kResultOk) throw Error("setComponentHandler answered " + Answer(handled));
    findProcessor();
    Buses buses = readBuses();
    // The list is dropped, but a failing getParameterInfo still throws.
    readParameters();
    // The sync's answer is not checked, so a plug-in that refuses it still instantiates.
    syncControllerState();
    return buses;
}

void Instance::start(double sampleRate, int maxBlock, const Buses& buses) {
    const vst3::tresult r = setupProcessing(sampleRate, maxBlock);
    if (r != vst3::kResultOk) throw Error("setupProcessing answered " + Answer(r));
    // setupProcessing must succeed; the answer of activateBuses is ignored before activation.
    activateBuses(buses);
    activate();
}

}  // namespace vst3host
