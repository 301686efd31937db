// Drives the VST3 module as hosts would, and as broken ones might, with
// calls chosen by the fuzzer: instances made through the factory with any
// class and interface ID, interfaces queried and released, the life-cycle
// calls in any order and any number of times, buses and arrangements with
// any numbers, set-up with any rate and block size, processing with any
// block length, missing buses, channels and lists, and parameter queues
// whose points come in any order with any offset and value, state streams
// of any bytes read back in pieces of any size, parameter texts of any
// units, and handlers set and taken away. Every instance still open is
// released at the end.
//
// The host's objects are valid as a real host's would be: buffers hold
// exactly the frames announced, text fields exactly 128 units, so the
// sanitizers see any access past them. Besides the sanitizers it checks
// what a host relies on: a refused query leaves null, every interface
// answers one FUnknown, processing passes audio through bit for bit and a
// refused block leaves the buffers alone, texts end within their fields,
// the handler hears only of latency changes and only from processing, and
// a state the component wrote reads back.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <vector>

#include "core/cftypes.h"
#include "core/stored_defaults.h"
#include "tests/testhost/isolated_store.h"
#include "vst3/abi/component.h"
#include "vst3/abi/controller.h"
#include "vst3/abi/factory.h"
#include "vst3/abi/processor.h"

// Create releases the factory right after each createInstance, on success and on refusal alike, so
// each call here is treated as handing out one reference.
extern "C" vst3::IPluginFactory* VST3_CALL GetPluginFactory() noexcept;

namespace {

using namespace vst3;

// Create returns without doing anything once this many instances are live, which bounds the work
// one input can cause.
constexpr std::size_t kMaxInstances = 3;
// Process sizes each of its six channel vectors to at most this many floats, and the block size
// sometimes given to setupProcessing is drawn up to it as well.
constexpr std::int32_t kMaxFrames = 600;  // above the effect's scratch piece

// A violated host expectation: reported by libFuzzer as a crash.
[[noreturn]] void Fail(const char* what) {
    // The message goes out before the abort so that the crash log names which host expectation
    // broke.
    std::fprintf(stderr, "vst3 fuzzer: %s\n", what);
    std::abort();
}

// The store for the whole run, in a temporary directory; removed at exit.
const testhost::IsolatedStore& Store() {
    // As a function-local static it is built once, on the first call, and LLVMFuzzerInitialize
    // makes that call before any input runs.
    static const testhost::IsolatedStore store("tardimark-vst3-fuzz");
    return store;
}

// Counts FUnknown calls on the host's own objects, which never die.
template <class Interface>
struct HostObject : Interface {
    // Every query is refused and obj is nulled when given, so the plugin can never reach a further
    // interface through a host object.
    tresult VST3_CALL queryInterface(const char*, void** obj) override {
        if (obj) *obj = nullptr;
        return kNoInterface;
    }
    // refs starts at 1 for the host's own hold, and release never deletes: these objects live on
    // the stack or inside the Session. The end of each input checks the handler's count against 1.
    std::uint32_t VST3_CALL addRef() override { return static_cast<std::uint32_t>(++refs); }
    std::uint32_t VST3_CALL release() override { return static_cast<std::uint32_t>(--refs); }
    int refs = 1;

protected:
    // Protected, so a host object cannot be destroyed through a HostObject pointer; only the final
    // derived types end their lives.
    ~HostObject() = default;
};

struct Session;
// restartComponent gets no session argument, so it reads inProcess through this pointer. It is set
// at the start of each input and cleared at its end.
Session* gSession = nullptr;

// Records the restarts it is asked for.
struct Handler final : HostObject<IComponentHandler> {
    tresult VST3_CALL beginEdit(ParamID) override { return kResultOk; }
    tresult VST3_CALL performEdit(ParamID, ParamValue) override { return kResultOk; }
    tresult VST3_CALL endEdit(ParamID) override { return kResultOk; }
    // Defined after Session, because the check reads gSession->inProcess.
    tresult VST3_CALL restartComponent(std::int32_t flags) override;
};

// A stream over fuzzer bytes that hands them out in pieces of any size,
// or fails; or one that takes written bytes, possibly failing.
struct Stream final : HostObject<IBStream> {
    // Holds the provider by reference so that every read can draw fresh choices, such as failing
    // or shortening the piece.
    Stream(FuzzedDataProvider& d, std::vector<std::uint8_t> b) : data(d), bytes(std::move(b)) {}
    tresult VST3_CALL read(void* buffer, std::int32_t n, std::int32_t* nRead) override {
        // When flaky, a read fails if the draw from 0..15 is 0. Once the input is used up, the
        // provider returns the minimum, so from then on every flaky read fails.
        if (n < 0 || (flaky && data.ConsumeIntegralInRange(0, 15) == 0)) return kResultFalse;
        // position never passes size, so the subtraction cannot wrap. With 20 bytes, position 12
        // and n 16, k is 8.
        std::size_t k = std::min(static_cast<std::size_t>(n), bytes.size() - position);
        // Half the time the piece is cut to between 1 and k bytes. With k 8, a reader asking for
        // 16 may get only 3.
        if (k > 0 && data.ConsumeBool()) k = data.ConsumeIntegralInRange<std::size_t>(1, k);
        if (k > 0) std::memcpy(buffer, bytes.data() + position, k);
        position += k;
        // At the end of the data a read still succeeds, reporting 0 bytes.
        if (nRead) *nRead = static_cast<std::int32_t>(k);
        return kResultOk;
    }
    tresult VST3_CALL write(void* buffer, std::int32_t n, std::int32_t* nWritten) override {
        // A failing write stores nothing and reports nothing written.
        if (n < 0 || failWrites) return kResultFalse;
        const auto* at = static_cast<const std::uint8_t*>(buffer);
        // Writes append whatever the position, and only reads move it. The round trip in State
        // therefore reads the written bytes through a fresh Stream.
        bytes.insert(bytes.end(), at, at + n);
        if (nWritten) *nWritten = n;
        return kResultOk;
    }
    // Seeking is always refused, so the component must read its state in order.
    tresult VST3_CALL seek(std::int64_t, std::int32_t, std::int64_t*) override {
        return kResultFalse;
    }
    tresult VST3_CALL tell(std::int64_t* pos) override {
        if (pos) *pos = static_cast<std::int64_t>(position);
        return kResultOk;
    }
    FuzzedDataProvider& data;
    std::vector<std::uint8_t> bytes;
    std::size_t position = 0;
    bool flaky = true;  // reads may fail
    bool failWrites = false;
};

struct Point {
    std::int32_t offset;
    ParamValue value;
};

// A queue in whatever order the fuzzer chose.
struct Queue final : HostObject<IParamValueQueue> {
    ParamID VST3_CALL getParameterId() override { return id; }
    std::int32_t VST3_CALL getPointCount() override {
        return static_cast<std::int32_t>(points.size());
    }
    tresult VST3_CALL getPoint(std::int32_t index, std::int32_t* offset,
                               ParamValue* value) override {
        // The plugin must stay below getPointCount. Any index outside it is a host-visible fault.
        if (index < 0 || static_cast<std::size_t>(index) >= points.size()) Fail("point read past");
        *offset = points[static_cast<std::size_t>(index)].offset;
        *value = points[static_cast<std::size_t>(index)].value;
        return kResultOk;
    }
    // The queue is host input only, so adding points is refused.
    tresult VST3_CALL addPoint(std::int32_t, ParamValue, std::int32_t*) override {
        return kResultFalse;
    }
    ParamID id = 0;
    std::vector<Point> points;
};

struct Changes final : HostObject<IParameterChanges> {
    std::int32_t VST3_CALL getParameterCount() override {
        return static_cast<std::int32_t>(queues.size());
    }
    // Returns a pointer into queues. The vector is filled completely before process is called and
    // is not resized afterwards, so the pointer holds for the whole block.
    IParamValueQueue* VST3_CALL getParameterData(std::int32_t index) override {
        if (index < 0 || static_cast<std::size_t>(index) >= queues.size()) Fail("queue read past");
        return &queues[static_cast<std::size_t>(index)];
    }
    // Refused by returning null, and the index out-parameter is left as it was.
    IParamValueQueue* VST3_CALL addParameterData(const ParamID*, std::int32_t*) override {
        return nullptr;
    }
    std::vector<Queue> queues;
};

// Copied by value in Close. Each reference it records, component included, is released exactly
// once there or in Life.
struct Instance {
    IComponent* component;        // the reference createInstance gave
    std::vector<FUnknown*> held;  // further references from queries
};

// One per input, on the stack of LLVMFuzzerTestOneInput. The single handler is shared by every
// instance the input creates.
struct Session {
    explicit Session(FuzzedDataProvider& d) : data(d) {}
    FuzzedDataProvider& data;
    std::vector<Instance> live;
    Handler handler;
    // True only around the p->process call in Process.
    bool inProcess = false;
};

tresult Handler::restartComponent(std::int32_t flags) {
    if (!gSession->inProcess) Fail("restartComponent outside processing");
    if (flags != kLatencyChanged) Fail("restartComponent for something other than the latency");
    return kResultOk;
}

ParamValue AnyDouble(FuzzedDataProvider& data) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    // Signed zeros, ±1, values just past 1, infinities, NaN, very large and very small magnitudes,
    // and a few fixed values.
    static constexpr double kSpecial[] = {0.0,
                                          -0.0,
                                          1.0,
                                          0.5,
                                          1229.0 / 4096.0,
                                          0.1,
                                          1.0001,
                                          -1.0,
                                          kInf,
                                          -kInf,
                                          std::numeric_limits<double>::quiet_NaN(),
                                          1e300,
                                          44100.0,
                                          48000,
                                          1e-9,
                                          4096.0,
                                          2147483648.0};
    switch (data.ConsumeIntegralInRange(0, 2)) {
        case 0: return data.PickValueInArray(kSpecial);
        case 1: return data.ConsumeFloatingPointInRange(-0.5, 1.5);
        default: return data.ConsumeFloatingPoint<double>();
    }
}

// Half the time a small value from -2 to 4, covering the valid indices and counts and their near
// neighbours; otherwise any int32.
std::int32_t AnyInt(FuzzedDataProvider& data) {
    return data.ConsumeBool() ? data.ConsumeIntegralInRange<std::int32_t>(-2, 4)
                              : data.ConsumeIntegral<std::int32_t>();
}

// Seven times in eight a known interface ID, including ones from outside the plugin such as the
// factory's and the stream's; otherwise 16 arbitrary bytes.
Uid AnyIid(FuzzedDataProvider& data) {
    static const Uid kKnown[] = {
        FUnknown::iid,         IPluginBase::iid,     IComponent::iid,
        IAudioProcessor::iid,  IEditController::iid, IProcessContextRequirements::iid,
        IEditController2::iid, kIConnectionPointIid, kIUnitInfoIid,
        kIPlugViewIid,         IPluginFactory::iid,  IBStream::iid};
    if (data.ConsumeIntegralInRange(0, 7) > 0) return data.PickValueInArray(kKnown);
    Uid id{};
    for (char& b : id.bytes) b = static_cast<char>(data.ConsumeIntegral<std::uint8_t>());
    return id;
}

// Scans only the first 128 units, so it never reads past a field. For "abc" followed by NUL it
// finds the NUL at index 3 and returns true.
bool Terminated(const char16* text) { return std::find(text, text + 128, char16{0}) != text + 128; }

// The extra reference is released at once. The pointer is used only for comparison, while the
// caller's own reference keeps the object alive.
FUnknown* Canonical(FUnknown* any) {
    void* unknown = nullptr;
    if (any->queryInterface(FUnknown::iid.data(), &unknown) != kResultOk || !unknown)
        Fail("no FUnknown");
    auto* result = static_cast<FUnknown*>(unknown);
    result->release();
    return result;
}

// Each call adds a reference to held. Repeated Buses, Setup, Process, State and Parameters calls
// therefore pile up references until Life releases them or Close does.
template <class Interface>
Interface* Query(Instance& instance) {
    void* obj = nullptr;
    if (instance.component->queryInterface(Interface::iid.data(), &obj) != kResultOk || !obj)
        Fail("a required interface is not answered");
    instance.held.push_back(static_cast<Interface*>(obj));
    return static_cast<Interface*>(obj);
}

// Always asks for the factory's first class. One time in eight a single bit of its ID is flipped,
// so the factory must refuse a class it does not know.
void Create(Session& s) {
    if (s.live.size() >= kMaxInstances) return;
    IPluginFactory* factory = GetPluginFactory();
    PClassInfo info{};
    if (factory->getClassInfo(0, &info) != kResultOk) Fail("no class");
    char cid[16];
    std::memcpy(cid, info.cid, sizeof cid);
    if (s.data.ConsumeIntegralInRange(0, 7) == 0) cid[s.data.ConsumeIntegralInRange(0, 15)] ^= 1;
    const Uid iid = AnyIid(s.data);
    // obj starts non-null, so a refusal that does not null it is caught just below.
    void* obj = &s;  // a stale value the factory must overwrite
    const tresult result = factory->createInstance(cid, iid.data(), &obj);
    factory->release();
    if (result != kResultOk) {
        if (obj) Fail("a refused instance left a pointer");
        return;
    }
    if (!obj) Fail("an instance without a pointer");
    auto* any = static_cast<FUnknown*>(obj);
    void* component = nullptr;
    // Whatever interface was asked for, the instance is converted to IComponent. The
    // createInstance reference is then released, so only the IComponent reference is kept.
    if (any->queryInterface(IComponent::iid.data(), &component) != kResultOk || !component)
        Fail("an instance without IComponent");
    any->release();
    s.live.push_back({static_cast<IComponent*>(component), {}});
}

void QueryAny(Session& s, Instance& instance) {
    const Uid iid = AnyIid(s.data);
    void* obj = &s;
    const tresult result = instance.component->queryInterface(iid.data(), &obj);
    if (result != kResultOk) {
        if (obj) Fail("a refused query left a pointer");
        return;
    }
    auto* any = static_cast<FUnknown*>(obj);
    // Each Canonical call takes a reference and gives it back, so the counts are unchanged. The
    // queried reference itself is kept in held.
    if (Canonical(any) != Canonical(instance.component)) Fail("two FUnknowns");
    instance.held.push_back(any);
}

void Buses(Session& s, Instance& instance) {
    FuzzedDataProvider& data = s.data;
    IComponent* c = instance.component;
    // AnyInt makes the valid small values common while still sending any int.
    const std::int32_t type = AnyInt(data), dir = AnyInt(data), index = AnyInt(data);
    switch (data.ConsumeIntegralInRange(0, 3)) {
        case 0: {
            const std::int32_t count = c->getBusCount(type, dir);
            // The component may report at most one bus of any type and direction.
            if (count < 0 || count > 1) Fail("bus count");
            break;
        }
        case 1: {
            BusInfo bus;
            // The pattern has no NUL in the name field. An answer of kResultOk for a null pointer,
            // or one that leaves the name unterminated, therefore fails the check.
            std::memset(&bus, 0x55, sizeof bus);
            if (c->getBusInfo(type, dir, index, data.ConsumeBool() ? &bus : nullptr) == kResultOk &&
                (!Terminated(bus.name) || bus.channelCount != 2))
                Fail("bus info");
            break;
        }
        // Any TBool value is sent, not just 0 and 1.
        case 2: c->activateBus(type, dir, index, data.ConsumeIntegral<TBool>()); break;
        default: {
            IAudioProcessor* p = Query<IAudioProcessor>(instance);
            std::vector<SpeakerArrangement> ins(data.ConsumeIntegralInRange<std::size_t>(0, 3));
            std::vector<SpeakerArrangement> outs(data.ConsumeIntegralInRange<std::size_t>(0, 3));
            // Each arrangement is stereo half the time and any 64-bit mask otherwise. An empty
            // list is passed as a null pointer with count 0.
            for (auto& a : ins)
                a = data.ConsumeBool() ? kArrStereo : data.ConsumeIntegral<std::uint64_t>();
            for (auto& a : outs)
                a = data.ConsumeBool() ? kArrStereo : data.ConsumeIntegral<std::uint64_t>();
            p->setBusArrangements(
                ins.empty() ? nullptr : ins.data(), static_cast<std::int32_t>(ins.size()),
                outs.empty() ? nullptr : outs.data(), static_cast<std::int32_t>(outs.size()));
            SpeakerArrangement arr = 0;
            // Whatever arrangements were just offered, a successful answer must be stereo.
            if (p->getBusArrangement(dir, index, data.ConsumeBool() ? &arr : nullptr) ==
                    kResultOk &&
                arr != kArrStereo)
                Fail("the arrangement is not stereo");
            break;
        }
    }
}

void Setup(Session& s, Instance& instance) {
    FuzzedDataProvider& data = s.data;
    IAudioProcessor* p = Query<IAudioProcessor>(instance);
    switch (data.ConsumeIntegralInRange(0, 3)) {
        case 0: {
            // Each field is often a plausible value and otherwise any int or double; the second
            // field is zero half the time.
            ProcessSetup setup{
                AnyInt(data), data.ConsumeBool() ? 0 : AnyInt(data),
                data.ConsumeBool() ? data.ConsumeIntegralInRange(0, kMaxFrames) : AnyInt(data),
                data.ConsumeBool() ? 48000.0 : AnyDouble(data)};
            // One time in eight the setup pointer is null.
            p->setupProcessing(data.ConsumeIntegralInRange(0, 7) ? &setup : nullptr);
            break;
        }
        // setActive, setProcessing and setupProcessing come in any order and any number of times.
        case 1: instance.component->setActive(data.ConsumeIntegral<TBool>()); break;
        case 2: p->setProcessing(data.ConsumeIntegral<TBool>()); break;
        default: p->canProcessSampleSize(AnyInt(data)); break;
    }
}

void Process(Session& s, Instance& instance) {
    FuzzedDataProvider& data = s.data;
    IAudioProcessor* p = Query<IAudioProcessor>(instance);
    // A frame count of 0 is possible. The vectors are then empty, and same handles that case.
    const std::int32_t frames = data.ConsumeIntegralInRange<std::int32_t>(0, kMaxFrames);
    const auto n = static_cast<std::size_t>(frames);
    const bool inPlace = data.ConsumeBool();
    const std::int32_t inChannels = data.ConsumeBool() ? 2 : data.ConsumeIntegralInRange(0, 3);
    const std::int32_t outChannels = data.ConsumeBool() ? 2 : data.ConsumeIntegralInRange(0, 3);
    // One time in eight the first input channel pointer is null.
    const bool nullChannel = data.ConsumeIntegralInRange(0, 7) == 0;

    // Exactly `frames` samples per channel, any bit patterns.
    std::vector<std::vector<float>> in(3, std::vector<float>(n)), out(3, std::vector<float>(n));
    std::uint32_t bits = data.ConsumeIntegral<std::uint32_t>();
    for (auto& channel : in)
        for (float& v : channel) {
            // A linear congruential step fills every input sample from one 32-bit seed, so any bit
            // pattern, NaNs and denormals included, can appear without consuming input per sample.
            bits = bits * 1664525u + 1013904223u;
            std::memcpy(&v, &bits, sizeof v);
        }
    // A fixed non-input value, so an output the component never wrote can be told apart.
    for (auto& channel : out) std::fill(channel.begin(), channel.end(), -7.0f);
    // In place, out becomes a copy of the input and before keeps it. The buffers actually handed
    // over are then the in vectors, used for both directions.
    if (inPlace) out = in;
    const auto before = out;
    std::vector<float*> inPointers, outPointers;
    for (int c = 0; c < inChannels; ++c)
        inPointers.push_back(in[static_cast<std::size_t>(c)].data());
    for (int c = 0; c < outChannels; ++c)
        outPointers.push_back((inPlace ? in : out)[static_cast<std::size_t>(c)].data());
    if (nullChannel && !inPointers.empty()) inPointers.front() = nullptr;
    // A channel count of 0 comes with a null pointer array.
    AudioBusBuffers inBus{inChannels, 0, {inPointers.empty() ? nullptr : inPointers.data()}};
    AudioBusBuffers outBus{outChannels, 0, {outPointers.empty() ? nullptr : outPointers.data()}};

    Changes changes;
    // The queues below are drawn whether or not the list is passed.
    const bool withChanges = data.ConsumeBool();
    const std::size_t queues = data.ConsumeIntegralInRange<std::size_t>(0, 4);
    for (std::size_t q = 0; q < queues; ++q) {
        Queue queue;
        queue.id = data.ConsumeBool() ? data.ConsumeIntegralInRange<ParamID>(0, 3)
                                      : data.ConsumeIntegral<ParamID>();
        const std::size_t points = data.ConsumeIntegralInRange<std::size_t>(0, 4);
        for (std::size_t k = 0; k < points; ++k)
            queue.points.push_back(
                {data.ConsumeBool() ? data.ConsumeIntegralInRange(-1, frames) : AnyInt(data),
                 AnyDouble(data)});
        changes.queues.push_back(std::move(queue));
    }

    ProcessData block{};
    block.processMode = data.ConsumeIntegralInRange(0, 2);
    // One time in eight the block claims 64-bit samples while the buffers hold floats.
    block.symbolicSampleSize = data.ConsumeIntegralInRange(0, 7) ? kSample32 : kSample64;
    block.numSamples = frames;
    // Either bus may be missing, each one time in eight.
    block.numInputs = data.ConsumeIntegralInRange(0, 7) ? 1 : 0;
    block.numOutputs = data.ConsumeIntegralInRange(0, 7) ? 1 : 0;
    block.inputs = block.numInputs ? &inBus : nullptr;
    block.outputs = block.numOutputs ? &outBus : nullptr;
    block.inputParameterChanges = withChanges ? &changes : nullptr;

    // The flag brackets only process. A restart requested from any other call fails in
    // restartComponent.
    s.inProcess = true;
    const tresult result = p->process(&block);
    s.inProcess = false;
    // Called outside processing with its result unused, so the sanitizers and the restart check
    // still see it.
    p->getLatencySamples();

    // Pass-through is checked only when both buses have at least two channels and none is null.
    const bool complete =
        block.numInputs && block.numOutputs && inChannels >= 2 && outChannels >= 2 && !nullChannel;
    // Compared as bits: the samples may be NaNs.
    auto same = [n](const std::vector<float>& a, const std::vector<float>& b) {
        // When n is 0 the vectors are empty and their data may be null, so memcmp is not called.
        return n == 0 || std::memcmp(a.data(), b.data(), n * sizeof(float)) == 0;
    };
    // On success, channels 0 and 1 of the output must match the input bit for bit. In place that
    // means the in buffers still equal the copy taken before.
    if (result == kResultOk && complete) {
        for (std::size_t c = 0; c < 2; ++c)
            if (!same(inPlace ? in[c] : out[c], inPlace ? before[c] : in[c]))
                Fail("output is not the input");
    } else if (result != kResultOk) {
        for (std::size_t c = 0; c < 3; ++c)
            if (!same(inPlace ? in[c] : out[c], before[c])) Fail("a refused block wrote audio");
    }
}

// Half the time the fixed bytes with up to three bytes overwritten. They may then be resized to
// 0..24 bytes, so the 20 bytes can be cut short or grow with zero bytes up to 24. Otherwise 0 to
// 40 raw input bytes.
std::vector<std::uint8_t> StateBytes(FuzzedDataProvider& data) {
    // Often a state this effect wrote, with a few bytes changed.
    static constexpr std::uint8_t kState[] = {'V',  't',  'd',  'm',  1,    0,    0, 0, 0,    0xA0,
                                              0x99, 0x44, 0xCD, 0xCC, 0xCC, 0x3D, 0, 0, 0x80, 0x3F};
    std::vector<std::uint8_t> bytes;
    if (data.ConsumeBool()) {
        bytes.assign(std::begin(kState), std::end(kState));
        const std::size_t changes = data.ConsumeIntegralInRange<std::size_t>(0, 3);
        for (std::size_t i = 0; i < changes; ++i)
            bytes[data.ConsumeIntegralInRange<std::size_t>(0, bytes.size() - 1)] =
                data.ConsumeIntegral<std::uint8_t>();
        if (data.ConsumeBool()) bytes.resize(data.ConsumeIntegralInRange<std::size_t>(0, 24));
    } else {
        bytes = data.ConsumeBytes<std::uint8_t>(data.ConsumeIntegralInRange<std::size_t>(0, 40));
    }
    return bytes;
}

void State(Session& s, Instance& instance) {
    FuzzedDataProvider& data = s.data;
    // Taken even in the component-only cases, and each time it adds a held reference.
    IEditController* controller = Query<IEditController>(instance);
    Stream stream(data, {});
    switch (data.ConsumeIntegralInRange(0, 3)) {
        case 0:
        case 1: {
            stream.bytes = StateBytes(data);
            // One time in sixteen the stream pointer is null.
            const bool null = data.ConsumeIntegralInRange(0, 15) == 0;
            IBStream* given = null ? nullptr : &stream;
            // The component's setState is chosen half the time; otherwise the controller's
            // setComponentState or its own setState, each a quarter of the time.
            if (data.ConsumeBool()) {
                instance.component->setState(given);
            } else if (data.ConsumeBool()) {
                controller->setComponentState(given);
            } else {
                controller->setState(given);
            }
            break;
        }
        default: {
            // One time in eight every write fails. The component's getState may then refuse, and
            // the round trip is skipped.
            stream.failWrites = data.ConsumeIntegralInRange(0, 7) == 0;
            if (data.ConsumeBool()) {
                // The controller's state is written with its result unchecked; only the sanitizers
                // watch it.
                controller->getState(&stream);
                break;
            }
            // A state the component wrote reads back, however the stream
            // cuts it into pieces.
            if (instance.component->getState(&stream) != kResultOk) break;
            // Not flaky, so no read fails, yet read still cuts pieces to random sizes. The
            // component must accept its own output under short reads.
            Stream back(data, stream.bytes);
            back.flaky = false;
            if (instance.component->setState(&back) != kResultOk)
                Fail("the component's own state was refused");
            break;
        }
    }
}

void Parameters(Session& s, Instance& instance) {
    FuzzedDataProvider& data = s.data;
    IEditController* c = Query<IEditController>(instance);
    const auto id = data.ConsumeBool() ? data.ConsumeIntegralInRange<ParamID>(0, 3)
                                       : data.ConsumeIntegral<ParamID>();
    switch (data.ConsumeIntegralInRange(0, 6)) {
        case 0: {
            ParameterInfo info;
            // The pattern holds no NUL unit. A kResultOk answer for a null pointer, or an
            // unterminated field, therefore fails.
            std::memset(&info, 0x55, sizeof info);
            if (c->getParameterInfo(AnyInt(data), data.ConsumeBool() ? &info : nullptr) ==
                    kResultOk &&
                (!Terminated(info.title) || !Terminated(info.units) ||
                 !Terminated(info.shortTitle)))
                Fail("parameter info texts not terminated");
            break;
        }
        case 1: {
            char16 text[128];
            // Filled without a NUL, so an answer of kResultOk for a null pointer or a text left
            // unterminated fails.
            std::fill(std::begin(text), std::end(text), char16{'x'});
            if (c->getParamStringByValue(id, AnyDouble(data),
                                         data.ConsumeBool() ? text : nullptr) == kResultOk &&
                !Terminated(text))
                Fail("value text not terminated");
            break;
        }
        case 2: {
            // 128 units, the text's NUL anywhere in them or missing.
            static constexpr const char* kTexts[] = {"Samples", "Seconds", "1229", "0.100",
                                                     " 4096 ",  "-1",      "nan",  "1e-1"};
            // Zeroed, so a picked text ends in NULs. The random fill may leave no NUL anywhere in
            // the 128 units.
            char16 text[128] = {};
            if (data.ConsumeBool()) {
                const char* pick = data.PickValueInArray(kTexts);
                for (std::size_t i = 0; pick[i]; ++i) text[i] = static_cast<char16>(pick[i]);
            } else {
                for (char16& unit : text) unit = data.ConsumeIntegral<char16>();
            }
            // Starts outside 0..1, so reporting kResultOk without writing a value, or for a null
            // pointer, fails the check.
            ParamValue normalized = -3.0;
            if (c->getParamValueByString(id, text, data.ConsumeBool() ? &normalized : nullptr) ==
                    kResultOk &&
                !(normalized >= 0.0 && normalized <= 1.0))
                Fail("a parsed value outside 0..1");
            break;
        }
        // These four only have their results ignored and are watched by the sanitizers.
        case 3: c->normalizedParamToPlain(id, AnyDouble(data)); break;
        case 4: c->plainParamToNormalized(id, AnyDouble(data)); break;
        case 5: c->setParamNormalized(id, AnyDouble(data)); break;
        default: c->getParamNormalized(id); break;
    }
}

void Life(Session& s, Instance& instance) {
    FuzzedDataProvider& data = s.data;
    switch (data.ConsumeIntegralInRange(0, 4)) {
        // The shared handler or null is passed, in any order with terminate and any number of
        // times, and its reference count is watched at the end of the input.
        case 0: instance.component->initialize(data.ConsumeBool() ? &s.handler : nullptr); break;
        case 1: instance.component->terminate(); break;
        case 2:
            Query<IEditController>(instance)->setComponentHandler(data.ConsumeBool() ? &s.handler
                                                                                     : nullptr);
            break;
        case 3: QueryAny(s, instance); break;
        default:
            // The component's own reference is not in held, so the instance stays open after this
            // release.
            if (!instance.held.empty()) {
                const std::size_t which =
                    data.ConsumeIntegralInRange<std::size_t>(0, instance.held.size() - 1);
                instance.held[which]->release();
                instance.held.erase(instance.held.begin() + static_cast<std::ptrdiff_t>(which));
            }
            break;
    }
}

// Every reference of the instance, in an order the fuzzer picks: the
// component's own may go before the others.
void Close(Session& s, std::size_t which) {
    // Copied before the erase, because erasing invalidates the element the caller's reference
    // points to.
    Instance instance = s.live[which];
    s.live.erase(s.live.begin() + static_cast<std::ptrdiff_t>(which));
    // The component's reference joins the others, so it may be released first, last or in between.
    instance.held.push_back(instance.component);
    while (!instance.held.empty()) {
        const std::size_t k =
            s.data.ConsumeIntegralInRange<std::size_t>(0, instance.held.size() - 1);
        instance.held[k]->release();
        instance.held.erase(instance.held.begin() + static_cast<std::ptrdiff_t>(k));
    }
}

// The values remembered before this input's first instance.
void SeedStore(FuzzedDataProvider& data) {
    std::error_code ignored;
    // The error code swallows failures such as the file not existing, so each input starts from an
    // empty or seeded store.
    std::filesystem::remove(Store().Dir() / ".values", ignored);
    // Each of the three keys is written with any value AnyDouble yields, NaN and infinities
    // included, or skipped.
    for (const char* name : {"Samples", "Seconds", "SamplesOrSeconds"}) {
        if (!data.ConsumeBool()) continue;
        const CFString key(name);
        WriteDefault(&key, static_cast<float>(AnyDouble(data)));
    }
}

}  // namespace

// The two functions libFuzzer looks up.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size);

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    // Builds the store once, before the first input.
    Store();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    Session session(data);
    // Pointed at this input's session so that the handler can read inProcess.
    gSession = &session;
    SeedStore(data);
    while (data.remaining_bytes() > 0) {
        // Every draw consumes input while bytes remain, so the loop ends even when Create does
        // nothing at the instance limit.
        const int action = data.ConsumeIntegralInRange(0, 8);
        if (action == 0 || session.live.empty()) {
            Create(session);
            continue;
        }
        const std::size_t which =
            data.ConsumeIntegralInRange<std::size_t>(0, session.live.size() - 1);
        Instance& instance = session.live[which];
        switch (action) {
            case 1: Life(session, instance); break;
            case 2: Buses(session, instance); break;
            case 3: Setup(session, instance); break;
            // Two of the nine actions lead to Process, giving it twice the weight of the others.
            case 4:
            case 5: Process(session, instance); break;
            case 6: State(session, instance); break;
            case 7: Parameters(session, instance); break;
            // Close erases the chosen instance; the instance reference is not used after it.
            default: Close(session, which); break;
        }
    }
    while (!session.live.empty()) Close(session, session.live.size() - 1);
    // Every reference the plugin took to the handler through initialize or setComponentHandler
    // must be released once all instances are gone.
    if (session.handler.refs != 1) Fail("a handler reference kept after the last release");
    // The session is about to leave the stack, so the pointer is cleared.
    gSession = nullptr;
    return 0;
}
