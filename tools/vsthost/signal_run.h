// Processing through a plug-in in host-sized blocks, out of place or in
// place, with the bit-for-bit comparison of every output against its
// matching input. The plug-in is reached through BlockProcessor, so that
// both formats share the runs.
#pragma once

#include <cstdint>
#include <vector>

namespace vsthost {

// One plug-in instance, set up and running, as the runs see it. Channel
// counts are fixed while it runs. [main thread: the only thread of this host]
class BlockProcessor {
public:
    virtual int inputs() const = 0;
    virtual int outputs() const = 0;
    // One block of frames (1 to the block size set up) samples per channel.
    // In place, outputs[c] == inputs[c] for every channel both have.
    virtual void process(float** inputs, float** outputs, int frames) = 0;

protected:
    ~BlockProcessor() = default;
};

struct PassThroughCheck {
    int channels = 0;      // input/output pairs compared: min(inputs, outputs)
    long long frames = 0;  // frames processed
    long long blocks = 0;  // processing calls
    bool inPlace = false;
    bool differs = false;
    // The first difference, when differs.
    int channel = 0;
    long long frame = 0;
    std::uint32_t inputBits = 0, outputBits = 0;

    // The output equals the input bit for bit, and something was compared.
    bool passed() const { return channels > 0 && !differs; }
};

// One block's buffers for a processor whose channel counts are fixed while
// it runs. In place, each output with a matching input is that input's
// buffer; further outputs have buffers of their own. [main thread]
class BlockRunner {
public:
    BlockRunner(BlockProcessor& processor, int blockSize, bool inPlace);

    int inputs() const { return static_cast<int>(in_.size()); }
    int outputs() const { return static_cast<int>(outPtr_.size()); }
    int blockSize() const { return blockSize_; }
    // Fill the first frames samples of each input before run.
    float* input(int channel) { return in_[static_cast<std::size_t>(channel)].data(); }
    const float* output(int channel) const { return outPtr_[static_cast<std::size_t>(channel)]; }

    // One processing call of frames (1 to blockSize) samples; outputs of
    // their own start as silence, and each output with a matching input is
    // compared with what the input held before the call.
    void run(int frames);
    const PassThroughCheck& check() const { return check_; }

private:
    BlockProcessor& processor_;
    int blockSize_;
    std::vector<std::vector<float>> in_, out_, reference_;
    std::vector<float*> inPtr_, outPtr_;
    PassThroughCheck check_;
};

// One second of a generated signal (one distinct channel per input) at the
// given rate, through a processor that is set up and running.
PassThroughCheck RunGeneratedSignal(BlockProcessor& processor, double sampleRate, int blockSize,
                                    bool inPlace);

// Sample `frame` of generated channel `channel`: signed zeros, subnormals
// and full scale first, then a tone with a little noise, different in
// every channel.
float TestSample(int channel, long long frame, double sampleRate);

}  // namespace vsthost
