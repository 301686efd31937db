// The module's factory: a static object, alive from load to unload, that
// lists the one class and makes its instances. Answers queryInterface for
// FUnknown, IPluginFactory and IPluginFactory2. Its references are not
// counted: every addRef and release answers 1 and nothing is ever freed.
#pragma once

#include "vst3/abi/factory.h"

namespace vst3 {

class Factory final : public IPluginFactory2 {
public:
    // [any host thread]
    tresult VST3_CALL queryInterface(const char* iid16, void** obj) noexcept override;
    std::uint32_t VST3_CALL addRef() noexcept override { return 1; }
    std::uint32_t VST3_CALL release() noexcept override { return 1; }

    // [setup thread] Vendor, no web address or e-mail, Unicode texts.
    tresult VST3_CALL getFactoryInfo(PFactoryInfo* info) noexcept override;
    std::int32_t VST3_CALL countClasses() noexcept override { return 1; }
    // [setup thread] Index 0: the effect class; anything else
    // kInvalidArgument.
    tresult VST3_CALL getClassInfo(std::int32_t index, PClassInfo* info) noexcept override;
    tresult VST3_CALL getClassInfo2(std::int32_t index, PClassInfo2* info) noexcept override;
    // [setup thread] A new effect object queried for iid16 (caller releases
    // *obj). Another class ID, or an interface the object does not answer:
    // null and kNoInterface, no object left behind. blocks: the effect's
    // construction (its remembered values are read).
    tresult VST3_CALL createInstance(const char* cid16, const char* iid16,
                                     void** obj) noexcept override;
};

// The module's one factory, borrowed until unload.
Factory& TheFactory() noexcept;

}  // namespace vst3
