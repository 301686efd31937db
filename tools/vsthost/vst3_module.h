// A VST3 module loaded as a host loads it: the binary (from a bundle or a
// single file), its entry function, its factory; and at the end the
// factory's release, the exit function and the unload, in that order.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shared_library.h"
#include "vst3/abi/factory.h"

namespace vst3host {

struct ClassEntry {
    vst3::PClassInfo info{};
    std::optional<vst3::PClassInfo2> info2;  // when the factory answers IPluginFactory2
};

class Module {
public:
    // bundleOrBinary: a bundle folder, a single NAME.vst3 file, or the
    // binary inside a bundle. Throws Error when the binary is missing or
    // cannot be loaded, lacks GetPluginFactory (on Linux also ModuleEntry or
    // ModuleExit), or its entry answers false or its factory null.
    // [setup thread]
    explicit Module(const std::string& bundleOrBinary);
    // Every instance made by the factory must be released first.
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    const std::string& binaryPath() const { return library_->path(); }
    // The entry function called at load: "ModuleEntry", "InitDll", or ""
    // when a Windows module has none.
    const char* entryName() const { return entryName_; }
    vst3::IPluginFactory* factory() const { return factory_; }
    // Null when the factory does not answer IPluginFactory2.
    vst3::IPluginFactory2* factory2() const { return factory2_; }

    // getFactoryInfo; throws Error unless it answers kResultOk.
    vst3::PFactoryInfo factoryInfo() const;
    // Every class the factory lists, with its PClassInfo2 where it has one.
    // Throws Error when getClassInfo fails for an index below countClasses.
    std::vector<ClassEntry> classes() const;

private:
    void unload();

    std::unique_ptr<SharedLibrary> library_;
    const char* entryName_ = "";
    void* exit_ = nullptr;  // the exit function, called before the unload
    vst3::IPluginFactory* factory_ = nullptr;
    vst3::IPluginFactory2* factory2_ = nullptr;
};

}  // namespace vst3host
