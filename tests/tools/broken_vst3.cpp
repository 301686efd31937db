// VST3 modules broken in one way each, for the host's refusals:
//   BROKEN_KIND 1  no GetPluginFactory
//               2  ModuleEntry answers false
//               3  GetPluginFactory answers null
//               4  no ModuleExit
#include "vst3/abi/factory.h"

#define VT_EXPORT extern "C" __attribute__((visibility("default")))

#if BROKEN_KIND != 1
VT_EXPORT vst3::IPluginFactory* GetPluginFactory();
vst3::IPluginFactory* GetPluginFactory() { return nullptr; }
#endif

VT_EXPORT bool ModuleEntry(void*);
bool ModuleEntry(void*) { return BROKEN_KIND != 2; }

#if BROKEN_KIND != 4
VT_EXPORT bool ModuleExit();
bool ModuleExit() { return true; }
#endif
