/*
 * Drives a BlockProcessor block by block and checks that each output with a matching input comes
 * back bit for bit. BlockRunner owns the buffers and pointer arrays. On every run it copies the
 * inputs, calls the processor and records only the first mismatch. RunGeneratedSignal fills the
 * inputs with TestSample, block after block, for one second of frames.
 */
#include "signal_run.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

namespace vsthost {

BlockRunner::BlockRunner(BlockProcessor& processor, int blockSize, bool inPlace)
    : processor_(processor), blockSize_(blockSize) {
    const auto n = static_cast<std::size_t>(blockSize);
    const auto ins = static_cast<std::size_t>(processor.inputs());
    const auto outs = static_cast<std::size_t>(processor.outputs());
    // For example, 2 inputs and 3 outputs in place gives outPtr_ = in0, in1, out0, with out_
    // holding one buffer.
    const std::size_t shared = inPlace ? std::min(ins, outs) : 0;
    in_.assign(ins, std::vector<float>(n, 0.0f));
    reference_.assign(ins, std::vector<float>(n, 0.0f));
    out_.assign(outs - shared, std::vector<float>(n, 0.0f));
    // The pointers stay valid because none of these vectors is resized after construction.
    for (auto& b : in_) inPtr_.push_back(b.data());
    for (std::size_t c = 0; c < shared; ++c) outPtr_.push_back(in_[c].data());
    for (auto& b : out_) outPtr_.push_back(b.data());
    check_.channels = static_cast<int>(std::min(ins, outs));
    check_.inPlace = inPlace;
}

void BlockRunner::run(int frames) {
    const auto n = static_cast<std::size_t>(frames);
    for (std::size_t c = 0; c < in_.size(); ++c)
        std::memcpy(reference_[c].data(), in_[c].data(), n * sizeof(float));
    for (auto& b : out_) std::fill(b.begin(), b.end(), 0.0f);
    processor_.process(inPtr_.data(), outPtr_.data(), frames);

    // Once differs is set, later blocks skip the comparison, but they are still processed and
    // counted.
    for (std::size_t c = 0; c < static_cast<std::size_t>(check_.channels) && !check_.differs; ++c) {
        const float* want = reference_[c].data();
        const float* got = outPtr_[c];
        // memcmp compares bit patterns, so -0.0 against 0.0 counts as a difference, which == would
        // miss.
        if (std::memcmp(want, got, n * sizeof(float)) == 0) continue;
        for (std::size_t i = 0; i < n; ++i) {
            if (std::memcmp(want + i, got + i, sizeof(float)) == 0) continue;
            check_.differs = true;
            check_.channel = static_cast<int>(c);
            // The frame counts from the start of the run. For example, block size 512, third
            // block, i = 5 gives 1024 + 5 = 1029.
            check_.frame = check_.frames + static_cast<long long>(i);
            std::memcpy(&check_.inputBits, want + i, sizeof(float));
            std::memcpy(&check_.outputBits, got + i, sizeof(float));
            break;
        }
    }
    check_.frames += frames;
    ++check_.blocks;
}

float TestSample(int channel, long long frame, double sampleRate) {
    constexpr float kTiny = std::numeric_limits<float>::denorm_min();
    constexpr float kSpecial[] = {0.0f, -0.0f, kTiny, -kTiny, 1.0f, -1.0f, 1.0e-39f, -0.75f};
    constexpr long long kSpecials = static_cast<long long>(std::size(kSpecial));
    // The first 8 frames hold the special values, rotated by channel. For example, channel 3,
    // frame 6 gives index 9 % 8 = 1, which is -0.0.
    if (frame < kSpecials) return kSpecial[(frame + channel) % kSpecials];
    // Noise from a 32-bit integer hash of (channel, frame): the same on
    // every run and every platform.
    auto h = static_cast<std::uint32_t>(frame) * 0x9E3779B1u ^
             static_cast<std::uint32_t>(channel + 1) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    // h divided by 2^32 - 1 lies in 0..1, so the noise is within plus or minus 0.0005.
    const double noise = (static_cast<double>(h) / 4294967295.0 - 0.5) * 1.0e-3;
    // Channel 0 is 440 Hz and channel 1 is 660 Hz, each at amplitude 0.5.
    const double hz = 440.0 * (1.0 + 0.5 * channel);
    const double t = static_cast<double>(frame) / sampleRate;
    return static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * hz * t) + noise);
}

PassThroughCheck RunGeneratedSignal(BlockProcessor& processor, double sampleRate, int blockSize,
                                    bool inPlace) {
    BlockRunner runner(processor, blockSize, inPlace);
    // For example, 44100 Hz gives 44100 frames. A rate that rounds to 0 still gives 1 frame.
    const long long total = std::max(1LL, std::llround(sampleRate));  // one second
    for (long long done = 0; done < total;) {
        // Only the last block can be shorter. At 48000 Hz with blocks of 512, that is 93 full
        // blocks and a final block of 384.
        const auto frames = static_cast<int>(std::min<long long>(blockSize, total - done));
        for (int c = 0; c < runner.inputs(); ++c) {
            float* in = runner.input(c);
            for (int i = 0; i < frames; ++i) in[i] = TestSample(c, done + i, sampleRate);
        }
        runner.run(frames);
        done += frames;
    }
    return runner.check();
}

}  // namespace vsthost
