/*
 * Turns a finished run into its report and its exit status. PrintOutcome writes the file lines
 * only when a file run is given. It then writes processing, the bit-exact verdict and latency, and
 * copies the caller's latency notes as they stand. ExitStatus gives kExitNotBitExact on stderr for
 * both an empty comparison and a difference.
 */
#include "run_outcome.h"

#include <cinttypes>

#include "host_error.h"

namespace vsthost {

void PrintOutcome(std::FILE* out, const Options& o, const AudioFileRun* file, const RunOutcome& r) {
    const PassThroughCheck& check = r.check;
    if (file) {
        std::fprintf(out, "input:           %s (%d channel%s, %lld frames at %g Hz)\n",
                     o.inFile.c_str(), file->channels(), file->channels() == 1 ? "" : "s",
                     file->frames(), file->rate());
        // Mono files are never reported. For example, 4 channels and 2 inputs prints "file
        // channels 2 to 3 dropped". 3 channels and 2 inputs has last == inputs, so it prints "file
        // channel 2 dropped".
        if (file->channels() > 1 && file->channels() > r.inputs) {
            const int last = file->channels() - 1;
            if (last == r.inputs)
                std::fprintf(out, "                 file channel %d dropped", last);
            else
                std::fprintf(out, "                 file channels %d to %d dropped", r.inputs,
                             last);
            std::fprintf(out, ": the plug-in has %d input%s\n", r.inputs, r.inputs == 1 ? "" : "s");
        }
        std::fprintf(out, "output:          %s (%d channel%s, 32-bit float)\n", o.outFile.c_str(),
                     r.outputs, r.outputs == 1 ? "" : "s");
    }
    std::fprintf(
        out, "processing:      %lld frames at %g Hz in %lld block%s of at most %" PRId32 ", %s\n",
        check.frames, r.rate, check.blocks, check.blocks == 1 ? "" : "s", o.blockSize,
        check.inPlace ? "in place" : "out of place");
    // passed also needs at least one compared pair, so a run with no pairs prints NO even though
    // differs is false.
    if (check.passed())
        std::fprintf(out, "bit-exact:       yes (%d of %d outputs compared with their inputs)\n",
                     check.channels, r.outputs);
    else
        std::fprintf(out, "bit-exact:       NO\n");
    // For example, 64 samples at 48000 Hz prints 1.333 ms.
    std::fprintf(out, "latency:         %lld sample%s (%.3f ms at %g Hz)\n", r.latency,
                 r.latency == 1 ? "" : "s", static_cast<double>(r.latency) * 1000.0 / r.rate,
                 r.rate);
    // Each note already ends in '\n', so nothing is appended.
    std::fputs(r.latencyNotes.c_str(), out);
}

int ExitStatus(const RunOutcome& r) {
    const PassThroughCheck& check = r.check;
    // This is tested before differs, so a run with nothing compared fails with the same status as
    // a mismatch.
    if (check.channels == 0) {
        std::fprintf(stderr,
                     "tardimark-host: nothing to compare: no output has a matching input\n");
        return kExitNotBitExact;
    }
    if (check.differs) {
        // Raw bit patterns are printed because values that compare equal as floats can still
        // differ. For example, 0.0 is 0x00000000 and -0.0 is 0x80000000.
        std::fprintf(stderr,
                     "tardimark-host: output differs from input: channel %d, frame %lld: input "
                     "0x%08" PRIX32 ", output 0x%08" PRIX32 "\n",
                     check.channel, check.frame, check.inputBits, check.outputBits);
        return kExitNotBitExact;
    }
    return kExitOk;
}

}  // namespace vsthost
