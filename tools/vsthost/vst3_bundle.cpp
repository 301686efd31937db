/*
 * Maps a plug-in path to the binary to load, and judges by form alone whether a path names a VST3
 * plug-in. A filesystem error is held in an error_code and counts as "not a folder".
 */
#include "vst3_bundle.h"

#include <system_error>

namespace vst3host {

std::filesystem::path BinaryPath(const std::filesystem::path& bundleOrBinary) {
    std::error_code ec;
    if (!std::filesystem::is_directory(bundleOrBinary, ec)) return bundleOrBinary;
    // A trailing separator leaves an empty file name: the folder's name is
    // then the parent's.
    const std::filesystem::path bundle =
        bundleOrBinary.has_filename() ? bundleOrBinary : bundleOrBinary.parent_path();
    std::filesystem::path name = bundle.filename();
    // Only a .vst3 extension is dropped, so Synth.vst3 gives Synth, and then Synth.so on Linux.
    if (name.extension() == ".vst3") name.replace_extension();
    name += kBinarySuffix;
    return bundle / "Contents" / kArchitectureFolder / name;
}

bool NamesVst3(const std::filesystem::path& path) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return true;
    if (path.extension() == ".vst3") return true;
    const std::filesystem::path arch = path.parent_path();
    return arch.filename() == kArchitectureFolder && arch.parent_path().filename() == "Contents";
}

}  // namespace vst3host
