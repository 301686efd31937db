// The audio processor: arrangements, set-up, processing and the latency.
#include <algorithm>
#include <atomic>
#include <cmath>

#include "vst3/effect.h"
#include "vst3/parameter_queue.h"

namespace vst3 {
namespace {

// What a channel the host gave no input reads. Never written: the effect
// writes its outputs only.
float gSilence[256] = {};

float* Channel(const AudioBusBuffers* bus, std::int32_t channel) noexcept {
    if (!bus || bus->numChannels <= channel || !bus->channelBuffers32) return nullptr;
    return bus->channelBuffers32[channel];
}

}  // namespace

tresult Vst3Effect::setBusArrangements(SpeakerArrangement* inputs, std::int32_t numIns,
                                       SpeakerArrangement* outputs, std::int32_t numOuts) noexcept {
    const bool stereo = numIns == 1 && numOuts == 1 && inputs && outputs &&
                        inputs[0] == kArrStereo && outputs[0] == kArrStereo;
    return stereo ? kResultOk : kResultFalse;
}

tresult Vst3Effect::getBusArrangement(std::int32_t dir, std::int32_t index,
                                      SpeakerArrangement* arr) noexcept {
    if (!arr || (dir != kInput && dir != kOutput) || index != 0) return kInvalidArgument;
    *arr = kArrStereo;
    return kResultOk;
}

tresult Vst3Effect::canProcessSampleSize(std::int32_t symbolicSampleSize) noexcept {
    return symbolicSampleSize == kSample32 ? kResultOk : kResultFalse;
}

std::uint32_t Vst3Effect::CurrentLatency() const noexcept {
    const VstInt32 delay = std::atomic_ref<VstInt32>(owner->getAeffect()->initialDelay)
                               .load(std::memory_order_relaxed);
    return delay > 0 ? static_cast<std::uint32_t>(delay) : 0u;
}

// A host that reads after a block may find a value changed since the block
// announced another: what it read is remembered, so that a later return to
// the announced value is announced again.
std::uint32_t Vst3Effect::getLatencySamples() noexcept {
    const std::uint32_t now = CurrentLatency();
    readLatency.store(now, std::memory_order_relaxed);
    return now;
}

tresult Vst3Effect::setupProcessing(ProcessSetup* setup) noexcept {
    if (!setup) return kInvalidArgument;
    if (setup->symbolicSampleSize != kSample32) return kResultFalse;
    const double rate = setup->sampleRate;
    if (setup->maxSamplesPerBlock <= 0 || !(rate > 0.0) || !std::isfinite(rate))
        return kInvalidArgument;
    owner->setBlockSize(setup->maxSamplesPerBlock);
    owner->setSampleRate(static_cast<float>(rate));
    maxBlock.store(setup->maxSamplesPerBlock, std::memory_order_relaxed);
    setUp.store(true, std::memory_order_relaxed);
    return kResultOk;
}

tresult Vst3Effect::setProcessing(TBool /*state*/) noexcept { return kResultOk; }

tresult Vst3Effect::process(ProcessData* data) noexcept {
    if (!data) return kInvalidArgument;
    if (!setUp.load(std::memory_order_relaxed) || !active.load(std::memory_order_relaxed))
        return kNotInitialized;
    if (data->numSamples < 0 || data->numSamples > maxBlock.load(std::memory_order_relaxed) ||
        data->symbolicSampleSize != kSample32)
        return kInvalidArgument;
    ApplyParameterChanges(data->inputParameterChanges, data->numSamples);
    if (data->numSamples > 0) PassAudio(*data);
    AnnounceLatency();
    return kResultOk;
}

std::uint32_t Vst3Effect::getTailSamples() noexcept { return kNoTail; }

std::uint32_t Vst3Effect::getProcessContextRequirements() noexcept { return 0; }

void Vst3Effect::ApplyParameterChanges(IParameterChanges* changes,
                                       std::int32_t numSamples) noexcept {
    if (!changes) return;
    const std::int32_t count = changes->getParameterCount();
    for (std::int32_t i = 0; i < count; ++i) {
        IParamValueQueue* queue = changes->getParameterData(i);
        if (!queue) continue;
        const ParamID id = queue->getParameterId();
        ParamValue value = 0.0;
        if (id >= static_cast<ParamID>(kNumParams) || !LastValidPoint(*queue, numSamples, &value))
            continue;
        ApplyUserValue(static_cast<std::int32_t>(id), value);
    }
}

// The effect takes two inputs and two outputs, every pointer valid. When
// the host's buses give them all, one call; otherwise a missing input reads
// silence and a missing output goes to scratch, in pieces the scratch holds.
void Vst3Effect::PassAudio(ProcessData& data) noexcept {
    AudioBusBuffers* in = data.numInputs > 0 ? data.inputs : nullptr;
    AudioBusBuffers* out = data.numOutputs > 0 ? data.outputs : nullptr;
    float* inputs[2] = {Channel(in, 0), Channel(in, 1)};
    float* outputs[2] = {Channel(out, 0), Channel(out, 1)};
    const std::int32_t frames = data.numSamples;
    if (inputs[0] && inputs[1] && outputs[0] && outputs[1]) {
        owner->processReplacing(inputs, outputs, frames);
    } else {
        for (std::int32_t done = 0; done < frames; done += kScratchFrames) {
            const std::int32_t n = std::min(kScratchFrames, frames - done);
            float* pieceIn[2];
            float* pieceOut[2];
            for (int c = 0; c < 2; ++c) {
                pieceIn[c] = inputs[c] ? inputs[c] + done : gSilence;
                pieceOut[c] = outputs[c] ? outputs[c] + done : discard[c];
            }
            owner->processReplacing(pieceIn, pieceOut, n);
        }
    }
    // Output channels are silent where their inputs are.
    if (out) {
        std::uint64_t silent = in ? in->silenceFlags & 0x3u : 0x3u;
        for (int c = 0; c < 2; ++c)
            if (!inputs[c]) silent |= 1u << c;
        out->silenceFlags = silent;
    }
}

void Vst3Effect::AnnounceLatency() noexcept {
    const std::uint32_t now = CurrentLatency();
    if (knownLatency.load(std::memory_order_relaxed) == now &&
        readLatency.load(std::memory_order_relaxed) == now)
        return;
    handlerUsers.fetch_add(1, std::memory_order_seq_cst);
    if (IComponentHandler* h = handler.load(std::memory_order_seq_cst)) {
        // Known from here: the host reads it when told.
        knownLatency.store(now, std::memory_order_relaxed);
        readLatency.store(now, std::memory_order_relaxed);
        h->restartComponent(kLatencyChanged);
    }
    handlerUsers.fetch_sub(1, std::memory_order_seq_cst);
}

}  // namespace vst3
