// The module's exported functions, the only symbols a host looks up: the
// factory on every platform, and the load and unload notices (required on
// Linux, optional on Windows). C linkage, undecorated names (a
// module-definition file on Windows, a version script elsewhere).
#include "vst3/abi/module.h"
#include "vst3/factory.h"

#if defined(_WIN32)
#define VT3_EXPORT
#else
#define VT3_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

// [setup thread] The static factory, one reference for the caller (not
// counted: its release frees nothing).
VT3_EXPORT vst3::IPluginFactory* VST3_CALL GetPluginFactory() noexcept;

#if defined(_WIN32)
// [library load/unload] Nothing to set up or tear down: true.
VT3_EXPORT bool VST3_CALL InitDll() noexcept;
VT3_EXPORT bool VST3_CALL ExitDll() noexcept;
#else
// [library load/unload] The loader's handle is not needed; nothing to set
// up or tear down: true.
VT3_EXPORT bool ModuleEntry(void* moduleHandle) noexcept;
VT3_EXPORT bool ModuleExit() noexcept;
#endif

vst3::IPluginFactory* VST3_CALL GetPluginFactory() noexcept { return &vst3::TheFactory(); }

#if defined(_WIN32)
bool VST3_CALL InitDll() noexcept { return true; }
bool VST3_CALL ExitDll() noexcept { return true; }
#else
bool ModuleEntry(void* /*moduleHandle*/) noexcept { return true; }
bool ModuleExit() noexcept { return true; }
#endif

}  // extern "C"
