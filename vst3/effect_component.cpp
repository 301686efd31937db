// The component: buses, activation and the component state.
#include <cstring>

#include "vst3/effect.h"
#include "vst3/stream_io.h"
#include "vst3/text.h"

namespace vst3 {
namespace {

bool IsAudioBus(std::int32_t type, std::int32_t dir, std::int32_t index) noexcept {
    return type == kAudio && (dir == kInput || dir == kOutput) && index == 0;
}

}  // namespace

tresult Vst3Effect::getControllerClassId(char* /*classId*/) noexcept { return kResultFalse; }

tresult Vst3Effect::setIoMode(std::int32_t /*mode*/) noexcept { return kResultOk; }

std::int32_t Vst3Effect::getBusCount(std::int32_t type, std::int32_t dir) noexcept {
    return IsAudioBus(type, dir, 0) ? 1 : 0;
}

tresult Vst3Effect::getBusInfo(std::int32_t type, std::int32_t dir, std::int32_t index,
                               BusInfo* bus) noexcept {
    if (!bus || !IsAudioBus(type, dir, index)) return kInvalidArgument;
    std::memset(bus, 0, sizeof *bus);
    bus->mediaType = kAudio;
    bus->direction = dir;
    bus->channelCount = 2;
    CopyText16(bus->name, dir == kInput ? "Stereo In" : "Stereo Out");
    bus->busType = kMain;
    bus->flags = kDefaultActive;
    return kResultOk;
}

tresult Vst3Effect::getRoutingInfo(RoutingInfo* /*in*/, RoutingInfo* /*out*/) noexcept {
    return kNotImplemented;
}

tresult Vst3Effect::activateBus(std::int32_t type, std::int32_t dir, std::int32_t index,
                                TBool /*state*/) noexcept {
    return IsAudioBus(type, dir, index) ? kResultOk : kInvalidArgument;
}

tresult Vst3Effect::setActive(TBool state) noexcept {
    if (state) {
        if (!active.exchange(true, std::memory_order_relaxed)) owner->resume();
        // The host reads the latency now: nothing left to announce.
        knownLatency.store(getLatencySamples(), std::memory_order_relaxed);
    } else if (active.exchange(false, std::memory_order_relaxed)) {
        owner->suspend();
    }
    return kResultOk;
}

bool Vst3Effect::ReadState(IBStream* stream, StateValues* values) noexcept {
    // One byte more than a state: a longer stream is not one.
    std::uint8_t bytes[kStateSize + 1];
    const std::int32_t n = ReadUpTo(*stream, bytes, static_cast<std::int32_t>(sizeof bytes));
    return n == static_cast<std::int32_t>(kStateSize) && DecodeState(bytes, kStateSize, values);
}

tresult Vst3Effect::setComponentOwnState(IBStream* state) noexcept {
    if (!state) return kInvalidArgument;
    StateValues values{};
    if (!ReadState(state, &values)) return kResultFalse;
    for (std::size_t i = 0; i < kStateValues; ++i)
        effect.RestoreParameter(static_cast<VstInt32>(i), values.plain[i]);
    // A changed latency is announced at the end of the next process, never
    // from here: a host may hold its processing lock around this call.
    return kResultOk;
}

tresult Vst3Effect::getComponentOwnState(IBStream* state) noexcept {
    if (!state) return kInvalidArgument;
    StateValues values{};
    for (std::size_t i = 0; i < kStateValues; ++i)
        values.plain[i] = effect.ParameterValue(static_cast<VstInt32>(i));
    std::uint8_t bytes[kStateSize];
    EncodeState(values, bytes);
    return WriteAll(*state, bytes, static_cast<std::int32_t>(sizeof bytes)) ? kResultOk
                                                                            : kResultFalse;
}

}  // namespace vst3
