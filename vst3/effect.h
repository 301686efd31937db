// The plug-in object a VST3 host creates from the factory: one object that
// is the component, the audio processor and the edit controller of one
// effect instance, and drives the framework effect the product makes
// (createEffectInstance). It translates calls; what the effect does is the
// product's.
//
// Answers queryInterface for FUnknown, IPluginBase, IComponent,
// IAudioProcessor, IEditController and IProcessContextRequirements, all of
// them sharing one reference count. Whoever holds any of these interfaces
// (the factory's caller receives the first reference) may release it; the
// object, and the effect with it, is destroyed at the release that brings
// the count to zero, whichever interface it comes through. A release at
// zero changes nothing.
//
// Both IPluginBase bases (component and controller) reach the same
// initialize and terminate: a host calls each twice, and every call after
// the first is a harmless success. The component's and the controller's
// setState/getState live in different vtable slots and are routed to
// different functions.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "framework/vt_au_base.h"
#include "vst3/abi/component.h"
#include "vst3/abi/controller.h"
#include "vst3/abi/processor.h"
#include "vst3/state_format.h"

namespace vst3 {

// IComponent with its state calls renamed, so that one object can also be
// an IEditController, whose setState/getState mean something else.
struct ComponentStateSlots : IComponent {
    tresult VST3_CALL setState(IBStream* state) noexcept final {
        return setComponentOwnState(state);
    }
    tresult VST3_CALL getState(IBStream* state) noexcept final {
        return getComponentOwnState(state);
    }

protected:
    ~ComponentStateSlots() = default;
    virtual tresult setComponentOwnState(IBStream* state) noexcept = 0;
    virtual tresult getComponentOwnState(IBStream* state) noexcept = 0;
};

// IEditController with its own state calls renamed likewise.
struct ControllerStateSlots : IEditController {
    tresult VST3_CALL setState(IBStream* state) noexcept final { return setControllerState(state); }
    tresult VST3_CALL getState(IBStream* state) noexcept final { return getControllerState(state); }

protected:
    ~ControllerStateSlots() = default;
    virtual tresult setControllerState(IBStream* state) noexcept = 0;
    virtual tresult getControllerState(IBStream* state) noexcept = 0;
};

class Vst3Effect final : public ComponentStateSlots,
                         public IAudioProcessor,
                         public ControllerStateSlots,
                         public IProcessContextRequirements {
public:
    // [setup thread] A new object with one reference for the caller (caller
    // releases), or null when the effect cannot be made. blocks: the
    // product's construction (its remembered values are read).
    static Vst3Effect* Create() noexcept;

    // FUnknown. [any host thread]
    tresult VST3_CALL queryInterface(const char* iid16, void** obj) noexcept override;
    std::uint32_t VST3_CALL addRef() noexcept override;
    std::uint32_t VST3_CALL release() noexcept override;

    // IPluginBase, for the component and the controller alike. The context
    // is not kept. [setup thread]
    tresult VST3_CALL initialize(FUnknown* context) noexcept override;
    // Lets go of the component handler. [setup thread]
    tresult VST3_CALL terminate() noexcept override;

    // IComponent. [setup thread] unless noted.
    // No separate controller class: kResultFalse.
    tresult VST3_CALL getControllerClassId(char* classId) noexcept override;
    tresult VST3_CALL setIoMode(std::int32_t mode) noexcept override;
    // One audio input and one audio output bus, stereo; no event buses.
    std::int32_t VST3_CALL getBusCount(std::int32_t type, std::int32_t dir) noexcept override;
    tresult VST3_CALL getBusInfo(std::int32_t type, std::int32_t dir, std::int32_t index,
                                 BusInfo* bus) noexcept override;
    tresult VST3_CALL getRoutingInfo(RoutingInfo* in, RoutingInfo* out) noexcept override;
    // [setup thread] or [audio thread] Accepted for the two audio buses and
    // changes nothing: processing handles a missing channel either way.
    tresult VST3_CALL activateBus(std::int32_t type, std::int32_t dir, std::int32_t index,
                                  TBool state) noexcept override;
    // [setup thread] or [audio thread] Resumes or suspends the effect; the
    // host reads the latency after an activation: that is the one it knows.
    tresult VST3_CALL setActive(TBool state) noexcept override;

    // IAudioProcessor.
    // [setup thread] or [audio thread] Exactly one stereo input and one
    // stereo output: kResultOk; anything else kResultFalse, stereo kept.
    tresult VST3_CALL setBusArrangements(SpeakerArrangement* inputs, std::int32_t numIns,
                                         SpeakerArrangement* outputs,
                                         std::int32_t numOuts) noexcept override;
    tresult VST3_CALL getBusArrangement(std::int32_t dir, std::int32_t index,
                                        SpeakerArrangement* arr) noexcept override;
    // 32-bit samples only.
    tresult VST3_CALL canProcessSampleSize(std::int32_t symbolicSampleSize) noexcept override;
    // [any host thread] The effect's declared latency, samples: current after
    // every change of a setting or the sample rate, however it arrived.
    std::uint32_t VST3_CALL getLatencySamples() noexcept override;
    // Sample rate and largest block, handed to the effect; 32-bit only.
    tresult VST3_CALL setupProcessing(ProcessSetup* setup) noexcept override;
    tresult VST3_CALL setProcessing(TBool state) noexcept override;
    // [audio thread] The block's parameter changes (last valid point per
    // queue), then the audio through the effect, bit-exact, in place or out
    // of place; then, if the latency differs from the one the host last
    // learned, one restartComponent(kLatencyChanged) to the handler, from
    // this thread. A zero-length block carries parameter changes only; missing
    // buses, channels or lists are skipped (a missing input reads as
    // silence). Before setupProcessing and setActive(true), with a block
    // longer than the announced maximum or with 64-bit samples, the block
    // is refused and its buffers are left untouched. Allocates nothing,
    // takes no lock; a changed value goes to the effect's setParameter,
    // which remembers it.
    tresult VST3_CALL process(ProcessData* data) noexcept override;
    std::uint32_t VST3_CALL getTailSamples() noexcept override;  // no tail

    // IEditController. [setup thread] unless noted.
    // Checks the bytes as the component's setState does and answers as it
    // would, but applies nothing: the controller's values are the
    // component's own, already current.
    tresult VST3_CALL setComponentState(IBStream* state) noexcept override;
    std::int32_t VST3_CALL getParameterCount() noexcept override;
    // IDs are the effect's parameter indexes, titles its names, units its
    // labels; the default is the value the effect holds (for a new
    // instance, the remembered one it starts from).
    tresult VST3_CALL getParameterInfo(std::int32_t index, ParameterInfo* info) noexcept override;
    // The effect's display text for the value, as its other format shows it.
    tresult VST3_CALL getParamStringByValue(ParamID id, ParamValue normalized,
                                            char16* text) noexcept override;
    tresult VST3_CALL getParamValueByString(ParamID id, char16* text,
                                            ParamValue* normalized) noexcept override;
    // [any host thread] The effect's conversions; 0.0 for an unknown ID.
    ParamValue VST3_CALL normalizedParamToPlain(ParamID id,
                                                ParamValue normalized) noexcept override;
    ParamValue VST3_CALL plainParamToNormalized(ParamID id, ParamValue plain) noexcept override;
    ParamValue VST3_CALL getParamNormalized(ParamID id) noexcept override;
    // A user's change: goes to the effect's setParameter (remembered) only
    // when it changes the value. Never calls the handler: the latency it
    // changes is announced at the end of the next process.
    tresult VST3_CALL setParamNormalized(ParamID id, ParamValue normalized) noexcept override;
    // Keeps a reference to the handler (null lets go of the previous one).
    // blocks: until a process in progress has finished with the old one.
    tresult VST3_CALL setComponentHandler(IComponentHandler* handler) noexcept override;
    IPlugView* VST3_CALL createView(const char* name) noexcept override;  // no editor: null

    // IProcessContextRequirements: no transport information needed.
    std::uint32_t VST3_CALL getProcessContextRequirements() noexcept override;

private:
    explicit Vst3Effect(std::unique_ptr<AudioEffect> effect, VtAuBase& framework) noexcept;
    ~Vst3Effect();

    // Component state: the effect's three values, restored without being
    // remembered; refused (kResultFalse, nothing changed) unless the stream
    // holds exactly one state of this version (vst3/state_format.h).
    tresult setComponentOwnState(IBStream* state) noexcept override;
    tresult getComponentOwnState(IBStream* state) noexcept override;
    // Controller state: none. Nothing read or written.
    tresult setControllerState(IBStream* state) noexcept override;
    tresult getControllerState(IBStream* state) noexcept override;

    // [setup thread] The state in the stream, checked; false when refused.
    bool ReadState(IBStream* stream, StateValues* values) noexcept;
    // [any host thread] A user's value for a parameter, normalised: to the
    // effect's setParameter only when its plain value differs.
    void ApplyUserValue(std::int32_t index, ParamValue normalized) noexcept;
    // [any host thread] The value the effect holds, normalised, within
    // 0..1 (a remembered value out of range, or not a number, is not one a
    // host may be shown: 0 for NaN, else clamped).
    ParamValue HeldNormalized(std::int32_t index) noexcept;
    // [audio thread]
    void ApplyParameterChanges(IParameterChanges* changes, std::int32_t numSamples) noexcept;
    void PassAudio(ProcessData& data) noexcept;
    // [audio thread] One restartComponent(kLatencyChanged) when the latency
    // differs from the one the host knows and a handler is set; the host
    // knows the new one from then on.
    void AnnounceLatency() noexcept;
    // [any host thread] The effect's initialDelay, samples; the host's
    // knowledge of it unchanged.
    std::uint32_t CurrentLatency() const noexcept;
    // [setup thread] Swaps the handler, then waits until no process uses
    // the old one before releasing it.
    void SwapHandler(IComponentHandler* next) noexcept;

    std::atomic<std::uint32_t> references{1};
    const std::unique_ptr<AudioEffect> owner;  // the product's effect, destroyed with this
    VtAuBase& effect;                          // the same effect, as the framework's
    std::uint32_t listParameters = 0;          // bit i: parameter i shows value names

    // Written by the setup calls (possibly on the audio thread), read by
    // process: relaxed atomics.
    std::atomic<bool> active{false};
    std::atomic<bool> setUp{false};
    std::atomic<std::int32_t> maxBlock{0};

    // The handler, one reference held. process marks itself a user before
    // reading it, SwapHandler swaps before waiting for users: sequentially
    // consistent, so one always sees the other.
    std::atomic<IComponentHandler*> handler{nullptr};
    std::atomic<std::int32_t> handlerUsers{0};
    // The latency the host knows: read at activation, announced since; and
    // the one it last read, whenever it asked. A change is pending while the
    // current latency differs from either, however the change came about
    // (and one undone before the next block is none).
    std::atomic<std::uint32_t> knownLatency{0};
    std::atomic<std::uint32_t> readLatency{0};

    // Output for a channel the host gave no buffer, in pieces of this size.
    static constexpr std::int32_t kScratchFrames = 256;
    float discard[2][kScratchFrames] = {};
};

}  // namespace vst3
