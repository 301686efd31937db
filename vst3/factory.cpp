/*
 * Answers the host's questions about the module and makes its effect. Both class records share
 * their class ID, category and name through one template; the second adds sub-categories, vendor
 * and version text. createInstance checks the class ID, builds an effect and hands back the
 * interface asked for, and TheFactory always returns the same static object.
 */
#include "vst3/factory.h"

#include <cstdio>
#include <cstring>

#include "product/vt_tardimark.h"
#include "vst3/class_identity.h"
#include "vst3/effect.h"
#include "vst3/text.h"

namespace vst3 {
namespace {

// The identity's vendor version 0xMMmmpp as "M.m.p".
void VersionText(char (&text)[64]) noexcept {
    // Each field keeps 8 bits: a vendorVersion of 0x010203 gives 1, 2 and 3, shown as "1.2.3".
    const auto v = static_cast<unsigned>(kTardimarkIdentity.vendorVersion);
    std::snprintf(text, sizeof text, "%u.%u.%u", (v >> 16) & 0xFFu, (v >> 8) & 0xFFu, v & 0xFFu);
}

// The fields PClassInfo and PClassInfo2 share.
template <class Info>
void FillClass(Info& info) noexcept {
    // Zeroing first leaves every field the copies below skip at zero, and every text tail NUL.
    std::memset(&info, 0, sizeof info);
    std::memcpy(info.cid, kTardimarkClassId.bytes, sizeof info.cid);
    info.cardinality = kManyInstances;
    CopyText(info.category, kAudioModuleClass);
    CopyText(info.name, kTardimarkIdentity.effectName);
}

}  // namespace

tresult Factory::queryInterface(const char* iid16, void** obj) noexcept {
    if (!obj) return kInvalidArgument;
    *obj = nullptr;
    if (!iid16) return kInvalidArgument;
    // No reference is taken: the factory's count is fixed, so one pointer serves all three IDs.
    if (!SameUid(iid16, FUnknown::iid) && !SameUid(iid16, IPluginFactory::iid) &&
        !SameUid(iid16, IPluginFactory2::iid))
        return kNoInterface;
    *obj = static_cast<IPluginFactory2*>(this);
    return kResultOk;
}

tresult Factory::getFactoryInfo(PFactoryInfo* info) noexcept {
    if (!info) return kInvalidArgument;
    std::memset(info, 0, sizeof *info);
    CopyText(info->vendor, kTardimarkIdentity.vendorString);
    info->flags = kUnicode;
    return kResultOk;
}

tresult Factory::getClassInfo(std::int32_t index, PClassInfo* info) noexcept {
    if (!info || index != 0) return kInvalidArgument;
    FillClass(*info);
    return kResultOk;
}

tresult Factory::getClassInfo2(std::int32_t index, PClassInfo2* info) noexcept {
    if (!info || index != 0) return kInvalidArgument;
    FillClass(*info);
    info->classFlags = 0;
    CopyText(info->subCategories, kTardimarkSubCategories);
    CopyText(info->vendor, kTardimarkIdentity.vendorString);
    VersionText(info->version);
    CopyText(info->sdkVersion, kInterfaceVersion);
    return kResultOk;
}

tresult Factory::createInstance(const char* cid16, const char* iid16, void** obj) noexcept {
    if (!obj) return kInvalidArgument;
    *obj = nullptr;
    if (!cid16 || !iid16) return kInvalidArgument;
    if (!SameUid(cid16, kTardimarkClassId)) return kNoInterface;
    Vst3Effect* made = Vst3Effect::Create();
    // Create answers null both when allocation fails and when the made effect is not a VtAuBase;
    // either is reported as kOutOfMemory.
    if (!made) return kOutOfMemory;
    // The caller's reference comes from the query; the one made with the
    // object goes, so that a refused interface leaves nothing behind.
    IComponent* component = made;
    const tresult result = component->queryInterface(iid16, obj);
    component->release();
    return result;
}

Factory& TheFactory() noexcept {
    // Built on the first call, and initialised only once even when threads race to it.
    static Factory factory;
    return factory;
}

}  // namespace vst3
