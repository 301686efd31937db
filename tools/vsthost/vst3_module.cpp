/*
 * Loads a VST3 binary and brings it up in the order the header gives. It resolves the path, loads
 * the shared library and looks up the three exported functions, then calls the entry function with
 * platform-specific arguments. After that it asks for the factory and, where offered, its
 * IPluginFactory2 view. unload releases both factory references and then calls the exit function;
 * library_ itself goes only after the destructor body has run unload. factoryInfo and classes
 * query the factory and turn any answer other than kResultOk into Error.
 */
#include "vst3_module.h"

#include <filesystem>
#include <system_error>

#include "vst3/abi/module.h"
#include "vst3_bundle.h"
#include "vst3_error.h"

namespace vst3host {

Module::Module(const std::string& bundleOrBinary) {
    const std::filesystem::path binary = BinaryPath(bundleOrBinary);
    std::error_code ec;
    // The error_code overload makes a missing or unreadable path yield false instead of throwing
    // filesystem_error.
    if (!std::filesystem::is_regular_file(binary, ec)) {
        // When BinaryPath returned a different path, the argument was taken as a bundle, so the
        // message names the binary it lacks; otherwise the argument itself does not exist.
        if (binary.string() != bundleOrBinary)
            throw Error("not a VST3 bundle for this platform: " + bundleOrBinary + " holds no " +
                        binary.string());
        throw Error("no such file: " + bundleOrBinary);
    }
    library_ = std::make_unique<SharedLibrary>(binary.string());

    void* const entry = library_->symbol(vst3::kInitModuleName);
    // exit_ is kept for unload, which calls it on teardown or when the factory turns out null.
    exit_ = library_->symbol(vst3::kExitModuleName);
    void* const getFactory = library_->symbol(vst3::kGetFactoryName);
    if (!getFactory)
        throw Error("not a VST3 module: " + binaryPath() + " exports no " + vst3::kGetFactoryName);
#if !defined(_WIN32)
    if (!entry || !exit_)
        throw Error("not a VST3 module: " + binaryPath() + " exports no " +
                    (entry ? vst3::kExitModuleName : vst3::kInitModuleName));
    if (!reinterpret_cast<vst3::InitModuleProc>(entry)(library_->handle())) {
        throw Error(std::string(vst3::kInitModuleName) + " of " + binaryPath() + " answered false");
    }
#else
    // On Windows the entry function is optional and takes no argument; a module without one goes
    // straight on to its factory.
    if (entry && !reinterpret_cast<vst3::InitModuleProc>(entry)()) {
        throw Error(std::string(vst3::kInitModuleName) + " of " + binaryPath() + " answered false");
    }
#endif
    // Kept for the report; stays empty only when a Windows module exports no entry function.
    entryName_ = entry ? vst3::kInitModuleName : "";

    factory_ = reinterpret_cast<vst3::GetFactoryProc>(getFactory)();
    if (!factory_) {
        // The entry has already succeeded, so the exit function must still run; a throwing
        // constructor never reaches the destructor.
        unload();
        throw Error(std::string(vst3::kGetFactoryName) + " of " + bundleOrBinary +
                    " answered null");
    }
    void* f2 = nullptr;
    // A failing query leaves factory2_ null; a successful one holds a reference that unload
    // releases.
    if (factory_->queryInterface(vst3::IPluginFactory2::iid.data(), &f2) == vst3::kResultOk && f2)
        factory2_ = static_cast<vst3::IPluginFactory2*>(f2);
}

Module::~Module() { unload(); }

void Module::unload() {
    // Both factory references are released before the exit function runs, so no release reaches
    // the module after it has exited.
    if (factory2_) factory2_->release();
    factory2_ = nullptr;
    if (factory_) factory_->release();
    factory_ = nullptr;
    if (exit_) reinterpret_cast<vst3::ExitModuleProc>(exit_)();
    exit_ = nullptr;
}

vst3::PFactoryInfo Module::factoryInfo() const {
    vst3::PFactoryInfo info{};
    // Zero-initialised, so fields the factory leaves unset read as empty.
    const vst3::tresult r = factory_->getFactoryInfo(&info);
    if (r != vst3::kResultOk)
        throw Error("getFactoryInfo answered " + std::to_string(r) + ", not kResultOk");
    return info;
}

std::vector<ClassEntry> Module::classes() const {
    std::vector<ClassEntry> out;
    // A count of zero or below gives an empty list.
    const std::int32_t count = factory_->countClasses();
    for (std::int32_t i = 0; i < count; ++i) {
        ClassEntry entry;
        const vst3::tresult r = factory_->getClassInfo(i, &entry.info);
        if (r != vst3::kResultOk)
            throw Error("getClassInfo(" + std::to_string(i) + ") answered " + std::to_string(r) +
                        " of " + std::to_string(count) + " classes");
        vst3::PClassInfo2 info2{};
        // Unlike getClassInfo, a failing getClassInfo2 does not throw: it only leaves that entry's
        // info2 empty.
        if (factory2_ && factory2_->getClassInfo2(i, &info2) == vst3::kResultOk)
            entry.info2 = info2;
        out.push_back(entry);
    }
    return out;
}

}  // namespace vst3host
