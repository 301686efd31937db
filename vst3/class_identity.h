// The one class the module offers, as the factory describes it: the
// product's identity record in this format's terms, and a class ID chosen
// once and never to change (hosts keep it in their sessions and presets).
#pragma once

#include "vst3/abi/base.h"

namespace vst3 {

// Printed by hosts as 2B8218DB BDE0DFD0 BF88C6EB BEA040E9 on every
// platform; its bytes follow the platform's ID order.
inline constexpr Uid kTardimarkClassId = MakeUid(0x2B8218DB, 0xBDE0DFD0, 0xBF88C6EB, 0xBEA040E9);

// A utility effect.
inline constexpr char kTardimarkSubCategories[] = "Fx|Tools";

// The interface the module is written to, free text that hosts only store
// and show.
inline constexpr char kInterfaceVersion[] = "VST 3";

}  // namespace vst3
