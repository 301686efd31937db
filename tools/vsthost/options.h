// The host's command line.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "vst2/aeffect.h"

namespace vsthost {

// One --param: which parameter (a name as the plug-in shows it, or an
// index when the text is only digits) and its value: normalised, 0 to 1,
// or a text as the plug-in shows values, which the plug-in converts.
struct ParamSetting {
    std::string key;
    bool byIndex = false;
    std::int32_t index = 0;  // when byIndex
    bool isText = false;
    double value = 0.0;  // normalised, unless isText
    std::string text;    // when isText
};

struct Options {
    std::string pluginPath;      // empty: the product beside the executable
    std::optional<double> rate;  // Hz; unset: the audio file's rate, else 48000
    VstInt32 blockSize = 512;    // frames per processing call at most
    bool inPlace = false;        // outputs are their inputs' buffers
    std::optional<VstInt32> program;
    std::vector<ParamSetting> params;  // applied in command-line order
    std::string inFile, outFile;       // both or neither
    bool quiet = false;
    bool help = false;
};

inline constexpr double kDefaultRate = 48000.0;

// Throws HostError (kExitUsage) for unknown options, bad numbers, values
// outside 0..1 and inconsistent choices. Only what needs the plug-in (does
// that parameter or program exist?) is left to the run.
Options ParseOptions(int argc, char** argv);

void PrintUsage(std::FILE* out);

}  // namespace vsthost
