// What a run of either format ends with, and how the host reports it: the
// processing, the bit-for-bit check, the latency, and the exit status.
#pragma once

#include <cstdio>
#include <string>

#include "file_run.h"
#include "options.h"
#include "signal_run.h"

namespace vsthost {

struct RunOutcome {
    PassThroughCheck check;
    double rate = 0.0;  // Hz, as told to the plug-in
    int inputs = 0, outputs = 0;
    long long latency = 0;  // samples, as the plug-in answers after processing
    // Lines printed after the latency, each ending in '\n' (how the host
    // learnt the latency, where the format tells it).
    std::string latencyNotes;
};

// The report's tail: input and output files, processing, bit-exact, latency.
void PrintOutcome(std::FILE* out, const Options& o, const AudioFileRun* file, const RunOutcome& r);

// The exit status, with the reason on stderr when the check failed.
int ExitStatus(const RunOutcome& r);

}  // namespace vsthost
