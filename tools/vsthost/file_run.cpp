/*
 * Runs an audio file through a BlockProcessor with libsndfile and writes the result as 32-bit
 * float WAV. The constructor opens the input and checks it has channels and a rate; Impl holds
 * that open input, so rate, channels and frames answer from its header. process then creates the
 * output with one channel per runner output and loops: read up to blockSize interleaved frames,
 * spread them over the runner's inputs, run, interleave the outputs and write. Every file error is
 * thrown as Failure, carrying the path and libsndfile's message.
 */
#include "file_run.h"

#include <sndfile.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "host_error.h"

namespace vsthost {
namespace {

// Deleter that lets unique_ptr close a libsndfile handle.
struct SndFileCloser {
    void operator()(SNDFILE* f) const { sf_close(f); }
};
using SndFilePtr = std::unique_ptr<SNDFILE, SndFileCloser>;

}  // namespace

struct AudioFileRun::Impl {
    std::string inPath, outPath;
    SF_INFO inInfo{};
    SndFilePtr in;
};

AudioFileRun::AudioFileRun(const std::string& inPath, const std::string& outPath)
    : impl_(std::make_unique<Impl>()) {
    impl_->inPath = inPath;
    impl_->outPath = outPath;
    // Writing the file being read would truncate it under the reader.
    std::error_code ec;
    // The error_code overload returns false instead of throwing when either path does not exist
    // yet, so a new output file passes.
    if (std::filesystem::equivalent(inPath, outPath, ec))
        throw UsageError("--in and --out name the same file");
    impl_->in.reset(sf_open(inPath.c_str(), SFM_READ, &impl_->inInfo));
    // With a null handle sf_strerror reports the error of the failed open.
    if (!impl_->in) throw Failure("cannot open audio file " + inPath + ": " + sf_strerror(nullptr));
    if (impl_->inInfo.channels < 1 || impl_->inInfo.samplerate < 1)
        throw Failure("audio file " + inPath + " has no channels or no sample rate");
}

AudioFileRun::~AudioFileRun() = default;

double AudioFileRun::rate() const { return impl_->inInfo.samplerate; }
int AudioFileRun::channels() const { return impl_->inInfo.channels; }
long long AudioFileRun::frames() const { return impl_->inInfo.frames; }

PassThroughCheck AudioFileRun::process(BlockProcessor& processor, int blockSize, bool inPlace) {
    BlockRunner runner(processor, blockSize, inPlace);
    const int fileChannels = impl_->inInfo.channels;
    const int outs = runner.outputs();
    // A processor with no outputs would make a file with zero channels.
    if (outs < 1) throw Failure("the plug-in has no outputs to write to " + impl_->outPath);

    SF_INFO outInfo{};
    outInfo.samplerate = impl_->inInfo.samplerate;
    outInfo.channels = outs;
    outInfo.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SndFilePtr out(sf_open(impl_->outPath.c_str(), SFM_WRITE, &outInfo));
    if (!out)
        throw Failure("cannot create audio file " + impl_->outPath + ": " + sf_strerror(nullptr));

    // Both buffers hold one full block of interleaved frames; a short last block uses only their
    // front.
    const auto block = static_cast<std::size_t>(blockSize);
    std::vector<float> interleavedIn(block * static_cast<std::size_t>(fileChannels));
    std::vector<float> interleavedOut(block * static_cast<std::size_t>(outs));
    for (;;) {
        // sf_readf_float counts frames, not samples; 0 means the end of the file or a read error,
        // which are told apart after the loop.
        const sf_count_t got = sf_readf_float(impl_->in.get(), interleavedIn.data(), blockSize);
        if (got <= 0) break;
        const auto frames = static_cast<std::size_t>(got);
        for (int c = 0; c < runner.inputs(); ++c) {
            float* dst = runner.input(c);
            // For a stereo file and four inputs, inputs 0 and 1 read channels 0 and 1 and inputs 2
            // and 3 get silence; for a mono file all four read channel 0.
            const int source = fileChannels == 1 ? 0 : c;  // mono feeds every input
            if (source >= fileChannels) {
                std::fill(dst, dst + frames, 0.0f);
                continue;
            }
            for (std::size_t i = 0; i < frames; ++i)
                dst[i] = interleavedIn[i * static_cast<std::size_t>(fileChannels) +
                                       static_cast<std::size_t>(source)];
        }
        // Only the frames read are processed, so the last block may be shorter than blockSize.
        runner.run(static_cast<int>(got));
        for (int c = 0; c < outs; ++c) {
            const float* src = runner.output(c);
            for (std::size_t i = 0; i < frames; ++i)
                interleavedOut[i * static_cast<std::size_t>(outs) + static_cast<std::size_t>(c)] =
                    src[i];
        }
        if (sf_writef_float(out.get(), interleavedOut.data(), got) != got)
            throw Failure("cannot write audio file " + impl_->outPath + ": " +
                          sf_strerror(out.get()));
    }
    // The loop also stops on a read error, so the handle's error state decides whether the input
    // really ended.
    if (sf_error(impl_->in.get()) != SF_ERR_NO_ERROR)
        throw Failure("cannot read audio file " + impl_->inPath + ": " +
                      sf_strerror(impl_->in.get()));
    // release hands the handle to an explicit sf_close so its result can be checked, and the
    // deleter does not close it a second time.
    if (sf_close(out.release()) != 0) throw Failure("cannot finish audio file " + impl_->outPath);
    return runner.check();
}

}  // namespace vsthost
