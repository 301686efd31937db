// A plug-in binary loaded as a host loads it: the dynamic library and its
// entry point, nothing else.
#pragma once

#include <memory>
#include <string>

#include "shared_library.h"
#include "vst2/aeffect.h"

namespace vsthost {

using EntryProc = AEffect*(VSTCALLBACK*)(audioMasterCallback);

class PluginModule {
public:
    // Throws HostError (kExitFailure) when the file is missing, cannot be
    // loaded, or exports neither VSTPluginMain nor main.
    explicit PluginModule(const std::string& path);
    ~PluginModule();  // unloads; every effect of the module must be closed first
    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;

    const std::string& path() const { return library_->path(); }  // absolute
    EntryProc entry() const { return entry_; }
    const char* entryName() const { return entryName_; }

private:
    std::unique_ptr<vst3host::SharedLibrary> library_;  // unloads with the module
    EntryProc entry_ = nullptr;
    const char* entryName_ = "";
};

// The product module next to the running executable.
std::string DefaultPluginPath();

}  // namespace vsthost
