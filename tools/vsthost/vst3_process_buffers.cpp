/*
 * Builds, once, the ProcessData a plug-in's process call receives. It holds per-bus channel
 * storage and pointer arrays, AudioBusBuffers that point at those arrays, the parameter-change and
 * event objects, and a transport context. data stamps each block's size and mode and recomputes
 * musical time; finishBlock advances the transport and empties both change lists. The two are
 * meant to be called around each process. Because AudioBusBuffers refer to the pointer arrays
 * instead of copying them, pointInput and pointOutput take effect in the next block.
 */
#include "vst3_process_buffers.h"

#include <utility>

namespace vst3host {
namespace {

// Beats per minute for the context; projectTimeMusic is derived from it.
constexpr double kTempo = 120.0;

}  // namespace

ProcessBuffers::ProcessBuffers(std::vector<int> inputs, std::vector<int> outputs, int maxFrames,
                               bool inPlace, double sampleRate)
    : maxFrames_(maxFrames), inPlace_(inPlace) {
    const auto frames = static_cast<std::size_t>(maxFrames);
    const auto makeBuses = [frames](const std::vector<int>& channels, std::vector<Bus>& buses) {
        for (const int n : channels) {
            Bus bus;
            // Each channel gets maxFrames zeroed samples; a bus with zero channels gets no
            // storage.
            bus.own.assign(static_cast<std::size_t>(n), std::vector<float>(frames, 0.0f));
            // The pointers start out naming the host's own storage. Moving the Bus keeps the same
            // heap buffers, so these addresses stay valid.
            for (auto& b : bus.own) bus.pointers.push_back(b.data());
            buses.push_back(std::move(bus));
        }
    };
    makeBuses(inputs, in_);
    makeBuses(outputs, out_);
    // Only bus and channel indices present on both sides are shared. With an input bus of 1
    // channel and an output bus of 2, output channel 0 uses the input's buffer and output channel
    // 1 keeps its own.
    if (inPlace) {
        for (std::size_t b = 0; b < out_.size() && b < in_.size(); ++b)
            for (std::size_t c = 0; c < out_[b].pointers.size() && c < in_[b].pointers.size(); ++c)
                out_[b].pointers[c] = in_[b].pointers[c];
    }
    // Runs after every bus is built, because channelBuffers32 points into each Bus's pointer array
    // and must not be invalidated by later push_backs.
    const auto describe = [](std::vector<Bus>& buses, std::vector<vst3::AudioBusBuffers>& out) {
        for (auto& bus : buses) {
            vst3::AudioBusBuffers b{};
            b.numChannels = static_cast<std::int32_t>(bus.pointers.size());
            b.silenceFlags = 0;
            b.channelBuffers32 = bus.pointers.data();
            out.push_back(b);
        }
    };
    describe(in_, inBuses_);
    describe(out_, outBuses_);

    context_.state = vst3::kPlaying | vst3::kTempoValid | vst3::kTimeSigValid |
                     vst3::kContTimeValid | vst3::kProjectTimeMusicValid;
    context_.sampleRate = sampleRate;
    context_.tempo = kTempo;
    context_.timeSigNumerator = 4;
    context_.timeSigDenominator = 4;

    data_.symbolicSampleSize = vst3::kSample32;
    data_.numInputs = static_cast<std::int32_t>(inBuses_.size());
    data_.numOutputs = static_cast<std::int32_t>(outBuses_.size());
    // A side without buses is passed as null with a count of zero.
    data_.inputs = inBuses_.empty() ? nullptr : inBuses_.data();
    data_.outputs = outBuses_.empty() ? nullptr : outBuses_.data();
    data_.inputParameterChanges = &inputChanges_;
    data_.outputParameterChanges = &outputChanges_;
    data_.inputEvents = &inputEvents_;
    data_.outputEvents = &outputEvents_;
    data_.processContext = &context_;
}

void ProcessBuffers::pointInput(int bus, int channel, float* buffer) {
    in_[Index(bus)].pointers[Index(channel)] = buffer;
}

void ProcessBuffers::pointOutput(int bus, int channel, float* buffer) {
    out_[Index(bus)].pointers[Index(channel)] = buffer;
}

vst3::ProcessData* ProcessBuffers::data(int frames, std::int32_t mode) {
    data_.processMode = mode;
    data_.numSamples = frames;
    // Cleared each block, because a plug-in may have set the output flags in the previous one.
    for (auto& b : inBuses_) b.silenceFlags = 0;
    for (auto& b : outBuses_) b.silenceFlags = 0;
    // At 48000 Hz after 96000 samples this gives 96000 / 48000 = 2 seconds, times 120 / 60 = 4
    // quarter notes.
    context_.projectTimeMusic =
        static_cast<double>(context_.projectTimeSamples) / context_.sampleRate * kTempo / 60.0;
    return &data_;
}

void ProcessBuffers::finishBlock(int frames) {
    // projectTimeMusic catches up on the next data call.
    context_.projectTimeSamples += frames;
    context_.continuousTimeSamples += frames;
    // The output changes are emptied too, so anything reading them with last must do so before
    // this.
    inputChanges_.clear();
    outputChanges_.clear();
}

}  // namespace vst3host
