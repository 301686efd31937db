/*
 * Loads a plug-in binary and finds its entry point. The path is checked first: it must exist and
 * not be a directory. It is then loaded through SharedLibrary, whose load errors come back as
 * Failure with a "not a plug-in" message, and the exported entry names are tried in order. The
 * default path names the product module in the running executable's directory.
 */
#include "plugin_module.h"

#include <filesystem>
#include <system_error>

#include "host_error.h"
#include "vst3_error.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace vsthost {

PluginModule::PluginModule(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path p(path);
    // exists with an error_code returns false when it fails, so an unreadable path is reported as
    // missing.
    if (!fs::exists(p, ec)) throw Failure("no such file: " + path);
    if (fs::is_directory(p, ec)) throw Failure("not a plug-in: " + path + " is a directory");
    try {
        library_ = std::make_unique<vst3host::SharedLibrary>(path);
    } catch (const vst3host::Error& e) {
        throw Failure(std::string("not a plug-in: ") + e.what());
    }
    // VSTPluginMain is preferred, and "main" is taken only without it. entryName_ keeps a string
    // literal, which outlives the module.
    for (const char* name : {"VSTPluginMain", "main"}) {
        if (void* s = library_->symbol(name)) {
            entry_ = reinterpret_cast<EntryProc>(s);
            entryName_ = name;
            return;
        }
    }
    // library_ is already built, so leaving the constructor by this throw destroys it and unloads
    // the binary.
    throw Failure("not a plug-in: " + path + " exports neither VSTPluginMain nor main");
}

PluginModule::~PluginModule() = default;

std::string DefaultPluginPath() {
#if defined(_WIN32)
    constexpr const char* kProduct = "Tardimark.dll";
    char buf[MAX_PATH];
    // When this fails it returns 0, the path is empty, and the result is the bare product name.
    const DWORD n = GetModuleFileNameA(nullptr, buf, MAX_PATH);
    const std::filesystem::path exe(std::string(buf, n));
#else
    constexpr const char* kProduct = "Tardimark.so";
    std::error_code ec;
    // When this fails the path is empty and only the product name is returned, which SharedLibrary
    // then makes absolute against the working directory.
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
#endif
    return (exe.parent_path() / kProduct).string();
}

}  // namespace vsthost
