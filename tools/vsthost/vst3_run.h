// A run of a VST3 plug-in: the module, its first audio class, an instance
// driven in a host's order (instantiate, set up, activate, process with the
// settings as parameter changes of the first block, deactivate, tear down),
// the listing, and the latency as the host learns it.
#pragma once

#include <cstdio>
#include <string>

#include "file_run.h"
#include "options.h"
#include "run_outcome.h"

namespace vsthost {

// out: where the listing goes, null when quiet. file: the audio file run,
// null for the generated signal. Throws HostError.
RunOutcome RunVst3(const Options& o, const std::string& path, AudioFileRun* file, std::FILE* out);

}  // namespace vsthost
