// A run of a VST 2.4 plug-in: open, set up, resume, program and parameters,
// the listing, processing, suspend, close.
#pragma once

#include <cstdio>
#include <string>

#include "file_run.h"
#include "options.h"
#include "run_outcome.h"

namespace vsthost {

// out: where the listing goes, null when quiet. file: the audio file run,
// null for the generated signal. Throws HostError.
RunOutcome RunVst2(const Options& o, const std::string& path, AudioFileRun* file, std::FILE* out);

}  // namespace vsthost
