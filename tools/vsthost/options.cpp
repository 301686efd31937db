/*
 * Turns the command line into Options with getopt_long and prints the usage text. Long-only
 * options carry codes from 256 upward and -q and -h also have short forms; every value is parsed
 * strictly by AllDigits, ParseCount, ParseNumber and ParseParam, which throw UsageError for any
 * text that is not wholly a valid value. Arguments left after the options name the plug-in, which
 * may be given once in all. Checks that tie options together, such as --in with --out, run only
 * after every argument has been read.
 */
#include "options.h"

#include <getopt.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "host_error.h"
#include "vst3_bundle.h"

namespace vsthost {
namespace {

// Ceiling for --rate in Hz; the lower bound, above zero, is checked where the rate is parsed.
constexpr double kMaxRate = 10'000'000.0;
// Largest --block, 1048576 frames.
constexpr VstInt32 kMaxBlock = 1 << 20;

// Rejects an empty text and any sign, space or decimal point, so strtoll only ever sees plain
// digits: "+5" and " 5" are refused.
bool AllDigits(const std::string& text) {
    if (text.empty()) return false;
    for (const char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// A whole number in [low, high], written with digits only.
VstInt32 ParseCount(const std::string& text, const char* what, long long low, long long high) {
    if (!AllDigits(text))
        throw UsageError(std::string(what) + " must be a whole number, not \"" + text + "\"");
    // errno is cleared so that an ERANGE seen afterwards belongs to this strtoll call.
    errno = 0;
    const long long n = std::strtoll(text.c_str(), nullptr, 10);
    // A digit string too long for long long sets ERANGE; a value that parses but lies outside
    // [low, high], such as "0" for --block with low 1, is refused too.
    if (errno == ERANGE || n < low || n > high)
        throw UsageError(std::string(what) + " " + text + " is out of range (" +
                         std::to_string(low) + " to " + std::to_string(high) + ")");
    // Every caller passes a high of at most 0x7FFFFFFF, so the value fits VstInt32.
    return static_cast<VstInt32>(n);
}

// A finite decimal number; the whole text must be the number.
double ParseNumber(const std::string& text, const char* what) {
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    // strtod also accepts forms such as "inf" and "nan", which isfinite then refuses.
    const double v = std::strtod(begin, &end);
    // end must reach the end of the text, so "48000Hz" is refused although strtod reads its
    // leading number.
    if (text.empty() || end != begin + text.size() || errno == ERANGE || !std::isfinite(v))
        throw UsageError(std::string(what) + " is not a number: \"" + text + "\"");
    return v;
}

// KEY=VALUE, KEY:=TEXT. The value follows the last '=', so a name may itself
// contain one. A number from 0 to 1 after '=' is normalised, any other value
// a text; after ":=" the value is always a text.
ParamSetting ParseParam(const std::string& text) {
    // The last '=' splits key from value: "a=b=0.5" gives key "a=b" and value "0.5".
    const auto eq = text.rfind('=');
    // eq > 0 keeps text[eq - 1] inside the string; a ':' just before the '=' belongs to the ":="
    // form, not to the key.
    const bool forcedText = eq != std::string::npos && eq > 0 && text[eq - 1] == ':';
    const std::size_t keyEnd = forcedText ? eq - 1 : eq;
    // Refuses text with no '=', an empty key ("=1", ":=x") and an empty value ("x=").
    if (eq == std::string::npos || keyEnd == 0 || eq + 1 == text.size())
        throw UsageError("--param wants KEY=VALUE or KEY:=TEXT, not \"" + text + "\"");
    ParamSetting s;
    // For "Seconds:=0.25" eq is 8 and keyEnd 7, giving key "Seconds" and text "0.25".
    s.key = text.substr(0, keyEnd);
    s.text = text.substr(eq + 1);
    if (!forcedText) {
        const char* begin = s.text.c_str();
        char* end = nullptr;
        errno = 0;
        const double v = std::strtod(begin, &end);
        // Normalised only when the whole value parses, without overflow, to a number in [0, 1]:
        // "1" becomes 1.0, while "1229", "1.5" and "0.5x" stay texts.
        s.isText = !(end == begin + s.text.size() && errno != ERANGE && v >= 0.0 && v <= 1.0);
        if (!s.isText) s.value = v;
    } else {
        s.isText = true;
    }
    // A key made only of digits is always taken as an index, so a parameter whose name is all
    // digits cannot be reached by name.
    if (AllDigits(s.key)) {
        s.byIndex = true;
        // A digit key beyond 0x7FFFFFFF, such as "99999999999=0.5", throws a UsageError.
        s.index = ParseCount(s.key, "parameter index", 0, 0x7FFFFFFF);
    }
    return s;
}

// Codes from 256 upward cannot collide with any single-character option code getopt_long returns.
enum LongOnly : int { kPlugin = 256, kRate, kBlock, kInPlace, kProgram, kParam, kIn, kOut };

// getopt_long needs the all-zero entry that ends this table.
const option kLongOptions[] = {
    {"plugin", required_argument, nullptr, kPlugin},
    {"rate", required_argument, nullptr, kRate},
    {"block", required_argument, nullptr, kBlock},
    {"in-place", no_argument, nullptr, kInPlace},
    {"program", required_argument, nullptr, kProgram},
    {"param", required_argument, nullptr, kParam},
    {"in", required_argument, nullptr, kIn},
    {"out", required_argument, nullptr, kOut},
    {"quiet", no_argument, nullptr, 'q'},
    {"help", no_argument, nullptr, 'h'},
    {nullptr, 0, nullptr, 0},
};

}  // namespace

Options ParseOptions(int argc, char** argv) {
    Options o;
    // Keeps getopt from printing its own messages; every error is thrown as UsageError instead.
    opterr = 0;  // our own messages, through HostError
    for (;;) {
        // The leading ':' makes a missing option value come back as ':' rather than '?', so the
        // two errors get different messages.
        const int c = getopt_long(argc, argv, ":qh", kLongOptions, nullptr);
        if (c == -1) break;
        // optarg is null for options that take no value.
        const std::string arg = optarg ? optarg : "";
        switch (c) {
            case kPlugin:
                // A second --plugin is refused here, a positional path after --plugin below.
                if (!o.pluginPath.empty()) throw UsageError("the plug-in is given twice");
                if (arg.empty()) throw UsageError("--plugin wants a path");
                o.pluginPath = arg;
                break;
            case kRate: {
                const double r = ParseNumber(arg, "--rate");
                // The accepted range is (0, 10000000]: zero, negative rates and anything above the
                // ceiling are refused.
                if (r <= 0.0 || r > kMaxRate)
                    throw UsageError("--rate " + arg +
                                     " is out of range (above 0, at most 10000000 Hz)");
                o.rate = r;
                break;
            }
            case kBlock: o.blockSize = ParseCount(arg, "--block", 1, kMaxBlock); break;
            case kInPlace: o.inPlace = true; break;
            case kProgram: o.program = ParseCount(arg, "--program", 0, 0x7FFFFFFF); break;
            case kParam: o.params.push_back(ParseParam(arg)); break;
            case kIn: o.inFile = arg; break;
            case kOut: o.outFile = arg; break;
            case 'q': o.quiet = true; break;
            case 'h': o.help = true; break;
            // optind has already moved past the option, so argv[optind - 1] is the option as
            // typed.
            case ':': throw UsageError(std::string(argv[optind - 1]) + " wants a value");
            default: {
                // optopt holds the letter of an unknown short option; otherwise the argument
                // itself names the unknown option.
                const std::string bad = optopt ? std::string("-") + static_cast<char>(optopt)
                                               : std::string(argv[optind - 1]);
                throw UsageError("unknown option " + bad + " (see --help)");
            }
        }
    }
    // Whatever getopt_long left unread is taken as the plug-in path; a second path, or one after
    // --plugin, throws.
    for (int i = optind; i < argc; ++i) {
        if (!o.pluginPath.empty()) throw UsageError("the plug-in is given twice");
        o.pluginPath = argv[i];
        if (o.pluginPath.empty()) throw UsageError("the plug-in path is empty");
    }
    // --in and --out must come together or not at all.
    if (o.inFile.empty() != o.outFile.empty()) throw UsageError("--in and --out go together");
    // This compares the texts only; AudioFileRun's constructor also refuses two paths that name
    // one existing file.
    if (!o.inFile.empty() && o.inFile == o.outFile)
        throw UsageError("--in and --out name the same file");
    return o;
}

// The two %s take the architecture folder and binary suffix of the VST3 bundle layout this build
// loads.
void PrintUsage(std::FILE* out) {
    std::fprintf(
        out,
        "Usage: tardimark-host [OPTIONS] [PLUGIN]\n"
        "\n"
        "Loads a plug-in as a host does (by default the Tardimark VST 2.4 module next to\n"
        "this program), prints its identity and parameters, runs one second of a\n"
        "generated signal through it in host-sized blocks, checks that the output equals\n"
        "the input bit for bit, and prints the latency it declares.\n"
        "\n"
        "PLUGIN is a VST 2.4 binary or a VST3 plug-in: a bundle folder NAME.vst3 (this\n"
        "build loads its binary Contents/%s/NAME%s), a single NAME.vst3\n"
        "file, or the binary inside a bundle. A binary that exports GetPluginFactory\n"
        "and no VST 2.4 entry point is taken as VST3.\n"
        "A VST3 plug-in is driven in the order a host such as Ardour uses: create,\n"
        "initialise, controller, handler, state, set-up, activate, process (parameter\n"
        "changes in the first block), deactivate, terminate; its latency is read at\n"
        "activation and again when it asks for a restart with kLatencyChanged.\n"
        "\n"
        "Options:\n"
        "  --plugin PATH        the plug-in to load (or give PATH as the only argument)\n"
        "  --rate HZ            sample rate told to the plug-in (default 48000, or the\n"
        "                       input file's rate with --in)\n"
        "  --block N            largest block per processing call (default 512)\n"
        "  --in-place           process in place: each output is its input's buffer\n"
        "                       (default: out of place, separate buffers)\n"
        "  --program N          select program N before processing (VST 2.4)\n"
        "  --param KEY=VALUE    set a parameter before processing. KEY is its index, or\n"
        "                       its name as the plug-in shows it (case-sensitive, e.g.\n"
        "                       \"Samples\", \"Seconds\", \"Samples Or Seconds\"; VST 2.4\n"
        "                       shows names cut to 15 characters, and a longer KEY\n"
        "                       matches by its first 15). VALUE is either a number from\n"
        "                       0 to 1, the normalised value, or else the text the\n"
        "                       plug-in shows for the value: Samples=1229,\n"
        "                       \"Samples Or Seconds=Seconds\", Seconds:=0.25.\n"
        "  --param KEY:=TEXT    the value as a text even when it is a number from 0 to 1:\n"
        "                       Samples:=1 is one sample, Samples=1 the largest value.\n"
        "                       A text is converted by the plug-in where the format lets\n"
        "                       it (VST3 getParamValueByString, VST 2.4\n"
        "                       effString2Parameter). Where the plug-in refuses (the\n"
        "                       VST 2.4 Tardimark does), the host looks for the value\n"
        "                       at which the plug-in shows that text: numbers compared\n"
        "                       as numbers (1229 = 1229.0, 0.25 = 0.250), other texts\n"
        "                       letter case aside. A VST 2.4 plug-in can only show the\n"
        "                       current value, so there the host sets trial values and\n"
        "                       reads their display, then sets the value found.\n"
        "                       --param is repeatable, applied in order. Setting a\n"
        "                       parameter is a real parameter change, as in any host:\n"
        "                       a plug-in that remembers its last settings per user\n"
        "                       (Tardimark does) stores the new value as the starting\n"
        "                       value of its future instances.\n"
        "  --in FILE --out FILE process an audio file instead of the generated signal.\n"
        "                       The file keeps its own sample rate unless --rate is given\n"
        "                       (the samples are never resampled). A mono file feeds every\n"
        "                       plug-in input; otherwise file channel i feeds input i,\n"
        "                       further inputs get silence and further file channels are\n"
        "                       dropped. FILE.wav out gets one channel per plug-in output,\n"
        "                       32-bit float, the input file's rate, and the same length.\n"
#if defined(_WIN32)
        "                       (This Windows build has no audio file support.)\n"
#endif
        "  -q, --quiet          print nothing but errors\n"
        "  -h, --help           show this help\n"
        "\n"
        "Exit status: 0 the output equals the input bit for bit; 1 it differs;\n"
        "2 bad command line (unknown option, bad number, no such parameter, value or\n"
        "program); 3 the plug-in or a file could not be loaded or driven.\n",
        vst3host::kArchitectureFolder, vst3host::kBinarySuffix);
}

}  // namespace vsthost
