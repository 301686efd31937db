// IPluginBase: the life of a component or a controller between its creation
// and its last release. Implemented by the plug-in.
#pragma once

#include "vst3/abi/base.h"

namespace vst3 {

struct IPluginBase : FUnknown {
    static constexpr Uid iid = MakeUid(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);

    // context: the host application object (IHostApplication by
    // queryInterface), borrowed until terminate. [setup thread]
    virtual tresult VST3_CALL initialize(FUnknown* context) = 0;
    // Releases what initialize kept. [setup thread]
    virtual tresult VST3_CALL terminate() = 0;

protected:
    ~IPluginBase() = default;
};
static_assert(sizeof(IPluginBase) == sizeof(void*));

}  // namespace vst3
