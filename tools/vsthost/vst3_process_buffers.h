// Everything one process call takes, allocated once: the audio buses'
// channel buffers (separate, or in place: each output channel the buffer of
// the input channel with the same bus and channel index), the parameter
// changes in and out, empty event lists and a transport context. A block is
// prepared, processed and cleared without allocating.
#pragma once

#include <cstdint>
#include <vector>

#include "vst3/abi/processor.h"
#include "vst3_event_list.h"
#include "vst3_parameter_changes.h"

namespace vst3host {

class ProcessBuffers {
public:
    // inputs, outputs: channels of each audio bus, in bus order; maxFrames:
    // the largest block (as set up); sampleRate: Hz, for the context.
    ProcessBuffers(std::vector<int> inputs, std::vector<int> outputs, int maxFrames, bool inPlace,
                   double sampleRate);
    ProcessBuffers(const ProcessBuffers&) = delete;
    ProcessBuffers& operator=(const ProcessBuffers&) = delete;

    bool inPlace() const { return inPlace_; }
    int maxFrames() const { return maxFrames_; }
    // A channel's buffer (maxFrames samples): the host's own, or the one
    // given to point.
    float* input(int bus, int channel) const { return in_[Index(bus)].pointers[Index(channel)]; }
    float* output(int bus, int channel) const { return out_[Index(bus)].pointers[Index(channel)]; }
    // Makes the channel use a buffer of the caller's (borrowed while it is
    // pointed at).
    void pointInput(int bus, int channel, float* buffer);
    void pointOutput(int bus, int channel, float* buffer);

    ParameterChanges& inputChanges() { return inputChanges_; }
    ParameterChanges& outputChanges() { return outputChanges_; }

    // The block's data for frames samples (0 to maxFrames; not checked, so
    // that a test can pass more), with every field set: buses, changes,
    // events and context. mode: vst3::ProcessModes.
    vst3::ProcessData* data(int frames, std::int32_t mode = vst3::kRealtime);
    // After a block: the transport moves on by frames, and the changes of
    // the block are emptied (the output changes too).
    void finishBlock(int frames);

private:
    struct Bus {
        std::vector<std::vector<float>> own;  // storage of the host's own buffers
        std::vector<float*> pointers;         // what the plug-in gets
    };
    static std::size_t Index(int i) { return static_cast<std::size_t>(i); }

    int maxFrames_;
    bool inPlace_;
    std::vector<Bus> in_, out_;
    std::vector<vst3::AudioBusBuffers> inBuses_, outBuses_;
    ParameterChanges inputChanges_, outputChanges_;
    EventList inputEvents_, outputEvents_;
    vst3::ProcessContext context_{};
    vst3::ProcessData data_{};
};

}  // namespace vst3host
