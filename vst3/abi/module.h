// The module's exported functions: their names and types, as a host looks
// them up. C linkage, undecorated names on every target.
#pragma once

#include "vst3/abi/factory.h"

namespace vst3 {

// Every target: the factory, carrying one reference for the caller (caller
// releases). [setup thread]
using GetFactoryProc = IPluginFactory*(VST3_CALL*)();
inline constexpr char kGetFactoryName[] = "GetPluginFactory";

#if defined(_WIN32)
// Windows, both optional: before the first factory call, after the factory's
// last release. false from InitDll: the host unloads the module.
using InitModuleProc = bool(VST3_CALL*)();
using ExitModuleProc = bool(VST3_CALL*)();
inline constexpr char kInitModuleName[] = "InitDll";
inline constexpr char kExitModuleName[] = "ExitDll";
#else
// Linux, both required: ModuleEntry gets the loader's handle of the module
// and must answer true or the host closes it; ModuleExit comes after the
// factory's last release, its answer ignored.
using InitModuleProc = bool (*)(void* moduleHandle);
using ExitModuleProc = bool (*)();
inline constexpr char kInitModuleName[] = "ModuleEntry";
inline constexpr char kExitModuleName[] = "ModuleExit";
#endif

}  // namespace vst3
