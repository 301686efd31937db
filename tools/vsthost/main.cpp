// tardimark-host: loads a plug-in as a host does, VST 2.4 or VST3, lists
// what it shows, runs audio through it and checks that the output equals
// the input bit for bit. See PrintUsage for the options.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>

#include "file_run.h"
#include "host_error.h"
#include "options.h"
#include "plugin_module.h"
#include "run_outcome.h"
#include "shared_library.h"
#include "vst2_run.h"
#include "vst3_bundle.h"
#include "vst3_error.h"
#include "vst3_run.h"

namespace vsthost {
namespace {

// A VST3 plug-in by its path's form, or a binary that exports the VST3
// factory and no VST 2.4 entry point. held keeps a binary probed for its
// exports loaded for the run, so that it is not loaded twice.
bool IsVst3(const std::string& path, std::unique_ptr<vst3host::SharedLibrary>& held) {
    if (vst3host::NamesVst3(path)) return true;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    try {
        held = std::make_unique<vst3host::SharedLibrary>(path);
    } catch (const vst3host::Error&) {
        return false;  // the VST 2.4 loader says why
    }
    return held->symbol("GetPluginFactory") && !held->symbol("VSTPluginMain") &&
           !held->symbol("main");
}

int Run(int argc, char** argv) {
    const Options o = ParseOptions(argc, argv);
    if (o.help) {
        PrintUsage(stdout);
        return kExitOk;
    }
    std::FILE* const out = o.quiet ? nullptr : stdout;

    std::optional<AudioFileRun> file;
    if (!o.inFile.empty()) file.emplace(o.inFile, o.outFile);

    const std::string path = o.pluginPath.empty() ? DefaultPluginPath() : o.pluginPath;
    if (o.pluginPath.empty() && !std::filesystem::exists(path))
        throw Failure("no such file: " + path +
                      " (the product is loaded from beside this program by default; build it, or "
                      "name a plug-in)");
    AudioFileRun* const audio = file ? &*file : nullptr;
    std::unique_ptr<vst3host::SharedLibrary> held;
    const RunOutcome r =
        IsVst3(path, held) ? RunVst3(o, path, audio, out) : RunVst2(o, path, audio, out);
    if (out) PrintOutcome(out, o, audio, r);
    return ExitStatus(r);
}

}  // namespace
}  // namespace vsthost

int main(int argc, char** argv) {
    try {
        return vsthost::Run(argc, argv);
    } catch (const vsthost::HostError& e) {
        std::fprintf(stderr, "tardimark-host: %s\n", e.what());
        return e.code();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tardimark-host: %s\n", e.what());
        return vsthost::kExitFailure;
    }
}
