// A VST3 test plug-in written straight on the interface declarations, so
// that the host is tested against nothing but the binary contract. One
// object is component, processor and controller; one stereo bus each way;
// audio passed through. Its parameters steer what it declares:
//   0 "Samples"            latency of round(value x 4096) samples (4096 steps)
//   1 "Seconds"            latency of value seconds, rounded to samples
//   2 "Samples Or Seconds" list "Samples"/"Seconds": which one counts
//   3 "Add Zero"           on: output = input + 0.0, which turns -0.0 into
//                          +0.0 (a copy that is equal, not identical)
//   4 "Quiet Latency"      on: latency changes are not announced
// The processor learns values only from the blocks' parameter changes (the
// last point of each queue) and announces a changed latency with
// restartComponent(kLatencyChanged) at the end of the block. Its controller
// converts one text itself: "N ms" for Seconds; every other text it refuses.
// It also checks the host's road: a block before setupProcessing and
// activation, or longer than the block size set up, comes out as NaN.
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "vst3/abi/component.h"
#include "vst3/abi/controller.h"
#include "vst3/abi/factory.h"
#include "vst3/abi/module.h"
#include "vst3/abi/processor.h"

namespace {

using namespace vst3;

// Each ID is also the index into the value arrays and the title, unit and step tables, so every
// method that takes an ID refuses or skips any ID at or above kParams before it indexes.
enum Param : ParamID { kSamples, kSeconds, kMode, kAddZero, kQuiet };
// This count is kept in step with the enum by hand; the tables below are sized from it, and the
// state streams carry exactly this many doubles.
constexpr int kParams = 5;
constexpr const char* kTitles[kParams] = {"Samples", "Seconds", "Samples Or Seconds", "Add Zero",
                                          "Quiet Latency"};
// Only Samples and Seconds carry a unit; the mode list and the two switches report an empty one.
constexpr const char* kUnits[kParams] = {"smp", "s", "", "", ""};
// These step counts go straight into ParameterInfo: 4096 makes each step of Samples one sample of
// latency (value n/4096 gives n samples), 0 leaves Seconds continuous, and 1 makes the mode a
// two-entry list and the last two switches on/off.
constexpr std::int32_t kSteps[kParams] = {4096, 0, 1, 1, 1};
// createInstance compares requested class IDs against this value, and both class-info records copy
// its 16 bytes unchanged.
constexpr Uid kClassId = MakeUid(0x50726F62, 0x65335654, 0x33546573, 0x74436C73);

// Each char is widened to one UTF-16 unit without conversion, so only ASCII text comes through as
// written; at most units - 1 characters are copied and a terminator always follows, e.g. with 128
// units a 200-character text keeps 127 characters and ends with 0 at index 127.
void Copy(const std::string& text, char16* out, std::size_t units) {
    std::size_t i = 0;
    for (; i < text.size() && i + 1 < units; ++i) out[i] = static_cast<char16>(text[i]);
    out[i] = 0;
}

// This reverses Copy for the parser: units at 0x80 and above become '?', and reading stops at the
// terminator, at a null pointer (giving an empty string) or after 128 units, whichever comes
// first.
std::string Narrow(const char16* text) {
    std::string s;
    for (std::size_t i = 0; text && text[i] && i < 128; ++i)
        s += text[i] < 0x80 ? static_cast<char>(text[i]) : '?';
    return s;
}

// The mode, Add Zero and Quiet Latency all share this threshold: 0.5 and above counts as on.
bool On(double v) { return v >= 0.5; }

// The controller's parameter text is built from the normalised value: Samples 0.3 gives 0.3 x 4096
// = 1228.8, shown as "1229"; Seconds 0.25 gives "0.250"; the mode gives a list entry and the
// switches give On/Off.
std::string Display(ParamID id, double v) {
    char text[32];
    switch (id) {
        case kSamples: std::snprintf(text, sizeof text, "%ld", std::lround(v * 4096.0)); break;
        case kSeconds: std::snprintf(text, sizeof text, "%.3f", v); break;
        case kMode: return On(v) ? "Seconds" : "Samples";
        default: return On(v) ? "On" : "Off";
    }
    // The char array is converted to std::string on return, so no pointer into the local buffer
    // escapes.
    return text;
}

// The object's parts forward the two state methods of IComponent and of
// IEditController, which share names and types, to different functions.
template <class Self>
struct ComponentPart : IComponent {
    // Probe inherits setState and getState from both IComponent and IEditController with identical
    // signatures, so one override could not tell them apart; this part routes the IComponent slots
    // to Self's componentSetState and componentGetState.
    tresult VST3_CALL setState(IBStream* s) override {
        return static_cast<Self*>(this)->componentSetState(s);
    }
    tresult VST3_CALL getState(IBStream* s) override {
        return static_cast<Self*>(this)->componentGetState(s);
    }

protected:
    // The destructor is protected and non-virtual so a part is never deleted on its own; only
    // Probe::release deletes the whole object.
    ~ComponentPart() = default;
};
struct ControllerPart : IEditController {
    // The controller's own state calls read and write nothing and report success; the controller
    // gets its values from setComponentState instead.
    tresult VST3_CALL setState(IBStream*) override { return kResultOk; }
    tresult VST3_CALL getState(IBStream*) override { return kResultOk; }

protected:
    ~ControllerPart() = default;
};

// A single object serves as component, processor and controller; all three bases share one
// reference count, and queryInterface hands out the base pointer that matches the requested
// interface.
class Probe final : public ComponentPart<Probe>, public IAudioProcessor, public ControllerPart {
public:
    tresult VST3_CALL queryInterface(const char* iid16, void** obj) override {
        if (!obj) return kInvalidArgument;
        // FUnknown and IPluginBase both resolve to the IComponent base, so identity queries give
        // the same pointer whichever interface they start from.
        if (SameUid(iid16, FUnknown::iid) || SameUid(iid16, IPluginBase::iid) ||
            SameUid(iid16, IComponent::iid)) {
            *obj = static_cast<IComponent*>(this);
        } else if (SameUid(iid16, IAudioProcessor::iid)) {
            *obj = static_cast<IAudioProcessor*>(this);
        } else if (SameUid(iid16, IEditController::iid)) {
            *obj = static_cast<IEditController*>(this);
        } else {
            *obj = nullptr;
            return kNoInterface;
        }
        // Every successful query adds one reference that the caller must release; a failed one
        // leaves the count alone and *obj null.
        addRef();
        return kResultOk;
    }
    // The count starts at 1 for the creator; createInstance drops that first reference right after
    // its query.
    std::uint32_t VST3_CALL addRef() override { return ++refs_; }
    std::uint32_t VST3_CALL release() override {
        const std::uint32_t left = --refs_;
        // The object deletes itself on its last release, so nothing may touch it once release has
        // returned 0.
        if (left == 0) delete this;
        return left;
    }

    tresult VST3_CALL initialize(FUnknown*) override { return kResultOk; }
    tresult VST3_CALL terminate() override {
        // Passing null to setComponentHandler releases any handler still held, so no reference
        // outlives terminate.
        setComponentHandler(nullptr);
        return kResultOk;
    }

    // IComponent
    tresult VST3_CALL getControllerClassId(char*) override { return kResultFalse; }
    tresult VST3_CALL setIoMode(std::int32_t) override { return kResultOk; }
    // One audio bus is reported for both directions alike; any other media type gets none.
    std::int32_t VST3_CALL getBusCount(std::int32_t type, std::int32_t) override {
        return type == kAudio ? 1 : 0;
    }
    tresult VST3_CALL getBusInfo(std::int32_t type, std::int32_t dir, std::int32_t index,
                                 BusInfo* bus) override {
        // Only audio bus 0 exists in either direction; any other combination, or a null
        // out-pointer, is refused before anything is written.
        if (type != kAudio || index != 0 || !bus || (dir != kInput && dir != kOutput))
            return kInvalidArgument;
        *bus = BusInfo{};
        bus->mediaType = kAudio;
        bus->direction = dir;
        bus->channelCount = 2;
        Copy(dir == kInput ? "In" : "Out", bus->name, 128);
        bus->busType = kMain;
        // Because the bus is marked default-active, a host that never calls activateBus still gets
        // it.
        bus->flags = kDefaultActive;
        return kResultOk;
    }
    tresult VST3_CALL getRoutingInfo(RoutingInfo*, RoutingInfo*) override {
        return kNotImplemented;
    }
    tresult VST3_CALL activateBus(std::int32_t, std::int32_t, std::int32_t, TBool) override {
        return kResultOk;
    }
    tresult VST3_CALL setActive(TBool state) override {
        // active_ is one of the three flags process requires; any nonzero state counts as active.
        active_ = state != 0;
        return kResultOk;
    }
    // The stream must deliver exactly five doubles (40 bytes); a short read or an error returns
    // kResultFalse and changes nothing.
    tresult componentSetState(IBStream* s) {
        double v[kParams];
        std::int32_t got = 0;
        if (!s || s->read(v, sizeof v, &got) != kResultOk || got != sizeof v) return kResultFalse;
        // On success both copies take the stored values, since the same object acts as processor
        // and controller and the controller would otherwise show stale values.
        for (int i = 0; i < kParams; ++i) processorValues_[i] = controllerValues_[i] = v[i];
        return kResultOk;
    }
    // Only the processor's values are saved, because those are what the blocks have actually
    // applied.
    tresult componentGetState(IBStream* s) {
        double v[kParams];
        for (int i = 0; i < kParams; ++i) v[i] = processorValues_[i];
        std::int32_t put = 0;
        if (!s || s->write(v, sizeof v, &put) != kResultOk || put != sizeof v) return kResultFalse;
        return kResultOk;
    }

    // IAudioProcessor
    tresult VST3_CALL setBusArrangements(SpeakerArrangement* in, std::int32_t numIns,
                                         SpeakerArrangement* out, std::int32_t numOuts) override {
        // Exactly one stereo input and one stereo output are accepted; any other layout is
        // refused, so the host keeps stereo.
        return numIns == 1 && numOuts == 1 && in && out && *in == kArrStereo && *out == kArrStereo
                   ? kResultOk
                   : kResultFalse;
    }
    tresult VST3_CALL getBusArrangement(std::int32_t, std::int32_t index,
                                        SpeakerArrangement* arr) override {
        // Bus 0 in either direction answers stereo; the direction argument is not checked.
        if (index != 0 || !arr) return kInvalidArgument;
        *arr = kArrStereo;
        return kResultOk;
    }
    tresult VST3_CALL canProcessSampleSize(std::int32_t size) override {
        // Only 32-bit samples are accepted, matching process, which reads and writes
        // channelBuffers32 only.
        return size == kSample32 ? kResultOk : kResultFalse;
    }
    // This is the value the last block computed; before any block has run it is 0.
    std::uint32_t VST3_CALL getLatencySamples() override { return latency_.load(); }
    tresult VST3_CALL setupProcessing(ProcessSetup* setup) override {
        if (!setup) return kInvalidArgument;
        // The setup is kept whole: process checks maxSamplesPerBlock against each block and
        // Latency reads sampleRate.
        setup_ = *setup;
        setUp_ = true;
        return kResultOk;
    }
    tresult VST3_CALL setProcessing(TBool state) override {
        // processing_ is the third flag process requires before it passes audio through.
        processing_ = state != 0;
        return kResultOk;
    }
    // Per block, parameter changes are applied first, so the audio check and the latency both see
    // this block's values; then audio is copied or replaced by NaN, and finally the latency is
    // recomputed and announced.
    tresult VST3_CALL process(ProcessData* data) override {
        if (!data) return kInvalidArgument;
        if (IParameterChanges* changes = data->inputParameterChanges) {
            for (std::int32_t i = 0; i < changes->getParameterCount(); ++i) {
                IParamValueQueue* q = changes->getParameterData(i);
                std::int32_t offset = 0;
                double v = 0.0;
                // Only the last point of each queue counts and its offset is ignored, so the value
                // holds for the whole block: points 0.1 at offset 0 and 0.3 at 256 leave 0.3.
                // Unknown IDs, empty queues and failed reads are skipped.
                if (q && q->getParameterId() < static_cast<ParamID>(kParams) &&
                    q->getPointCount() > 0 &&
                    q->getPoint(q->getPointCount() - 1, &offset, &v) == kResultOk)
                    processorValues_[q->getParameterId()] = v;
            }
        }
        // Every output sample becomes NaN unless setup, activation and processing have all
        // happened and the block is no longer than the size set up, so a host that calls out of
        // order shows up in the audio.
        const bool ok =
            setUp_ && active_ && processing_ && data->numSamples <= setup_.maxSamplesPerBlock;
        const bool addZero = On(processorValues_[kAddZero]);
        // Audio is written only when there is exactly one bus each way; otherwise no buffer is
        // touched, but parameter changes and latency are still handled.
        if (data->numInputs == 1 && data->numOutputs == 1 && data->inputs && data->outputs) {
            const AudioBusBuffers& in = *data->inputs;
            const AudioBusBuffers& out = *data->outputs;
            // At most two channels are copied, and never more than either bus reports.
            for (std::int32_t c = 0; c < 2 && c < in.numChannels && c < out.numChannels; ++c)
                for (std::int32_t i = 0; i < data->numSamples; ++i)
                    out.channelBuffers32[c][i] = !ok       ? std::numeric_limits<float>::quiet_NaN()
                                                 : addZero ? in.channelBuffers32[c][i] + 0.0f
                                                           : in.channelBuffers32[c][i];
        }
        // The latency is recomputed at the end of each block from the values just applied.
        const std::uint32_t latency = Latency();
        // exchange stores the new latency and returns the old one, so getLatencySamples reports
        // the new value even when Quiet Latency suppresses the restart; an unchanged latency (say
        // 1024 twice in a row) announces nothing.
        if (latency_.exchange(latency) != latency && !On(processorValues_[kQuiet]))
            if (IComponentHandler* h = handler_.load()) h->restartComponent(kLatencyChanged);
        return kResultOk;
    }
    // The pass-through keeps nothing after its input ends, so it reports no tail.
    std::uint32_t VST3_CALL getTailSamples() override { return kNoTail; }

    // IEditController
    tresult VST3_CALL setComponentState(IBStream* s) override {
        // The stream format matches componentSetState, but only the controller's copy is set; the
        // processor learns values through its blocks.
        double v[kParams];
        std::int32_t got = 0;
        if (!s || s->read(v, sizeof v, &got) != kResultOk || got != sizeof v) return kResultFalse;
        for (int i = 0; i < kParams; ++i) controllerValues_[i] = v[i];
        return kResultOk;
    }
    std::int32_t VST3_CALL getParameterCount() override { return kParams; }
    tresult VST3_CALL getParameterInfo(std::int32_t index, ParameterInfo* info) override {
        if (index < 0 || index >= kParams || !info) return kInvalidArgument;
        *info = ParameterInfo{};
        // The ID equals the index, so IDs run 0 to 4 with no gaps.
        info->id = static_cast<ParamID>(index);
        Copy(kTitles[index], info->title, 128);
        // The short title is the full title; Copy cuts both at 127 characters.
        Copy(kTitles[index], info->shortTitle, 128);
        Copy(kUnits[index], info->units, 128);
        info->stepCount = kSteps[index];
        // Every parameter is automatable, and only the mode is flagged as a list.
        info->flags = kCanAutomate | (index == kMode ? kIsList : 0);
        return kResultOk;
    }
    tresult VST3_CALL getParamStringByValue(ParamID id, ParamValue v, char16* text) override {
        if (id >= static_cast<ParamID>(kParams) || !text) return kInvalidArgument;
        // Text is derived from the given normalised value, not the stored one, e.g. Samples 0.5
        // gives "2048".
        Copy(Display(id, v), text, 128);
        return kResultOk;
    }
    tresult VST3_CALL getParamValueByString(ParamID id, char16* text, ParamValue* v) override {
        // Only Seconds converts text; every other ID, and any null argument, gets kResultFalse.
        if (id != kSeconds || !text || !v) return kResultFalse;
        const std::string s = Narrow(text);
        char* end = nullptr;
        const double ms = std::strtod(s.c_str(), &end);
        // The whole rest after the number must be exactly " ms" and the number must lie between 0
        // and 1000: "250 ms" gives 0.25, while "250ms", "1500 ms" and "ms" are refused; the
        // comparison written as !(in range) also refuses NaN.
        if (end == s.c_str() || std::strcmp(end, " ms") != 0 || !(ms >= 0.0 && ms <= 1000.0))
            return kResultFalse;
        *v = ms / 1000.0;
        return kResultOk;
    }
    ParamValue VST3_CALL normalizedParamToPlain(ParamID id, ParamValue v) override {
        // Samples' plain value is a sample count from 0 to 4096 (normalised 0.25 gives 1024);
        // every other parameter's plain value equals its normalised one.
        return id == kSamples ? v * 4096.0 : v;
    }
    ParamValue VST3_CALL plainParamToNormalized(ParamID id, ParamValue v) override {
        return id == kSamples ? v / 4096.0 : v;
    }
    ParamValue VST3_CALL getParamNormalized(ParamID id) override {
        // This returns the controller's copy, which can differ from the processor's until the host
        // sends the change in a block.
        return id < static_cast<ParamID>(kParams) ? controllerValues_[id] : 0.0;
    }
    tresult VST3_CALL setParamNormalized(ParamID id, ParamValue v) override {
        if (id >= static_cast<ParamID>(kParams)) return kInvalidArgument;
        // Only the controller's copy changes; the processor picks the value up only from a block's
        // parameter changes.
        controllerValues_[id] = v;
        return kResultOk;
    }
    tresult VST3_CALL setComponentHandler(IComponentHandler* h) override {
        // addRef comes before the old handler is released, so setting the same handler twice never
        // drops its last reference in between.
        if (h) h->addRef();
        if (IComponentHandler* old = handler_.exchange(h)) old->release();
        return kResultOk;
    }
    // There is no editor, so createView always returns null.
    IPlugView* VST3_CALL createView(const char*) override { return nullptr; }

private:
    // The destructor is private so that only release deletes the object.
    ~Probe() = default;

    // In seconds mode the latency is seconds times the rate, rounded: 0.1 s at 48000 Hz gives
    // 4800, and before setupProcessing the rate is 0, which gives 0. Otherwise Samples 0.25 gives
    // 1024.
    std::uint32_t Latency() const {
        if (On(processorValues_[kMode]))
            return static_cast<std::uint32_t>(
                std::lround(processorValues_[kSeconds] * setup_.sampleRate));
        return static_cast<std::uint32_t>(std::lround(processorValues_[kSamples] * 4096.0));
    }

    // refs_ is atomic because references can be taken and dropped from different threads.
    std::atomic<std::uint32_t> refs_{1};
    std::atomic<IComponentHandler*> handler_{nullptr};
    // process writes latency_ and getLatencySamples reads it, so both go through the atomic.
    std::atomic<std::uint32_t> latency_{0};
    ProcessSetup setup_{};
    bool setUp_ = false, active_ = false, processing_ = false;
    // The two arrays are kept apart so the processor's values follow only the blocks, while the
    // controller's follow the edit calls.
    double processorValues_[kParams] = {};
    double controllerValues_[kParams] = {};
};

// The factory is one static object; its reference count is fixed.
class Factory final : public IPluginFactory2 {
public:
    tresult VST3_CALL queryInterface(const char* iid16, void** obj) override {
        if (!obj) return kInvalidArgument;
        if (SameUid(iid16, FUnknown::iid) || SameUid(iid16, IPluginFactory::iid) ||
            SameUid(iid16, IPluginFactory2::iid)) {
            *obj = static_cast<IPluginFactory2*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    // addRef and release return 1 and never delete, because g_factory lives as long as the module.
    std::uint32_t VST3_CALL addRef() override { return 1; }
    std::uint32_t VST3_CALL release() override { return 1; }
    tresult VST3_CALL getFactoryInfo(PFactoryInfo* info) override {
        if (!info) return kInvalidArgument;
        *info = PFactoryInfo{};
        std::snprintf(info->vendor, sizeof info->vendor, "Test Vendor");
        std::snprintf(info->url, sizeof info->url, "https://example.invalid/probe");
        // kUnicode tells the host that the class and parameter strings the objects hand out are
        // UTF-16.
        info->flags = kUnicode;
        return kResultOk;
    }
    std::int32_t VST3_CALL countClasses() override { return 1; }
    // Only class index 0 exists; any other index is refused.
    tresult VST3_CALL getClassInfo(std::int32_t index, PClassInfo* info) override {
        if (index != 0 || !info) return kInvalidArgument;
        *info = PClassInfo{};
        std::memcpy(info->cid, kClassId.bytes, 16);
        info->cardinality = kManyInstances;
        std::snprintf(info->category, sizeof info->category, "%s", kAudioModuleClass);
        std::snprintf(info->name, sizeof info->name, "Probe3");
        return kResultOk;
    }
    tresult VST3_CALL createInstance(const char* cid, const char* iid16, void** obj) override {
        if (!obj) return kInvalidArgument;
        *obj = nullptr;
        // An unknown class ID returns kNoInterface with *obj already set to null.
        if (!SameUid(cid, kClassId)) return kNoInterface;
        auto* probe = new Probe;
        // The successful query adds a reference and the release below drops the creator's, so the
        // caller holds the only one; if the query fails, the count falls from 1 to 0 and the new
        // Probe is deleted.
        const tresult r = static_cast<IComponent*>(probe)->queryInterface(iid16, obj);
        static_cast<IComponent*>(probe)->release();
        return r;
    }
    tresult VST3_CALL getClassInfo2(std::int32_t index, PClassInfo2* info) override {
        if (index != 0 || !info) return kInvalidArgument;
        *info = PClassInfo2{};
        PClassInfo one{};
        // The fields both records share are taken from getClassInfo, so the two records cannot
        // disagree.
        getClassInfo(0, &one);
        std::memcpy(info->cid, one.cid, 16);
        info->cardinality = one.cardinality;
        std::memcpy(info->category, one.category, sizeof one.category);
        std::memcpy(info->name, one.name, sizeof one.name);
        std::snprintf(info->subCategories, sizeof info->subCategories, "Fx");
        std::snprintf(info->vendor, sizeof info->vendor, "Test Vendor");
        std::snprintf(info->version, sizeof info->version, "2.0.1");
        std::snprintf(info->sdkVersion, sizeof info->sdkVersion, "probe");
        return kResultOk;
    }
};

// g_factory has static storage, so every call to GetPluginFactory hands out the same object.
Factory g_factory;

}  // namespace

extern "C" {
// C linkage and default visibility let a loader find these three entry points by their plain
// names.
__attribute__((visibility("default"))) IPluginFactory* GetPluginFactory();
__attribute__((visibility("default"))) bool ModuleEntry(void*);
__attribute__((visibility("default"))) bool ModuleExit();
}
// The same static factory is returned on every call, and its reference count never deletes it.
IPluginFactory* GetPluginFactory() { return &g_factory; }
// There is nothing to set up or tear down, so both module calls simply succeed.
bool ModuleEntry(void*) { return true; }
bool ModuleExit() { return true; }
