// What the host prints about a VST3 plug-in: the module, the factory and
// the class, the controller, the buses, and the parameters as the
// controller shows them. [main thread]
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "vst3_instance.h"
#include "vst3_module.h"

namespace vsthost {

void PrintVst3Identity(std::FILE* out, const std::string& path, const vst3host::Module& module,
                       const vst3host::ClassEntry& cls, const vst3host::Instance& instance,
                       const vst3host::Buses& buses, std::size_t parameters);
void PrintVst3Parameters(std::FILE* out, vst3::IEditController& controller,
                         const std::vector<vst3::ParameterInfo>& parameters);

// The text the controller shows for id at a normalised value; "" when it
// answers anything but kResultOk.
std::string Vst3Display(vst3::IEditController& controller, vst3::ParamID id, double normalised);

}  // namespace vsthost
