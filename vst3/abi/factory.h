// The module's factory: what the module holds (vendor, classes) and the
// creation of class instances. Implemented by the plug-in; the host gets it
// from the module's exported GetPluginFactory.
#pragma once

#include "vst3/abi/base.h"

namespace vst3 {

// PFactoryInfo.flags
enum FactoryFlags : std::int32_t {
    kFactoryNoFlags = 0,
    kClassesDiscardable = 0x1,
    kLicenseCheck = 0x2,
    kComponentNonDiscardable = 0x8,
    kUnicode = 0x10,
};

// PClassInfo.cardinality: any number of instances.
inline constexpr std::int32_t kManyInstances = 0x7FFFFFFF;
// PClassInfo.category of an audio processor / component class, and of a
// separate controller class.
inline constexpr char kAudioModuleClass[] = "Audio Module Class";
inline constexpr char kComponentControllerClass[] = "Component Controller Class";

// PClassInfo2.classFlags
enum ComponentFlags : std::uint32_t {
    kDistributable = 0x1,
    kSimpleModeSupported = 0x2,
};

// Every char field here is NUL-terminated within its size.
struct PFactoryInfo {
    char vendor[64];
    char url[256];
    char email[128];
    std::int32_t flags;  // FactoryFlags
};

struct PClassInfo {
    char cid[16];  // class ID, raw bytes (Uid)
    std::int32_t cardinality;
    char category[32];
    char name[64];
};

struct PClassInfo2 {
    char cid[16];
    std::int32_t cardinality;
    char category[32];
    char name[64];
    std::uint32_t classFlags;  // ComponentFlags
    char subCategories[128];   // entries joined by '|', e.g. "Fx|Tools"
    char vendor[64];
    char version[64];
    char sdkVersion[64];
};

struct PClassInfoW {
    char cid[16];
    std::int32_t cardinality;
    char category[32];
    char16 name[64];
    std::uint32_t classFlags;
    char subCategories[128];  // 8-bit text, as in PClassInfo2
    char16 vendor[64];
    char16 version[64];
    char16 sdkVersion[64];
};

static_assert(sizeof(PFactoryInfo) == 452 && alignof(PFactoryInfo) == 4);
static_assert(offsetof(PFactoryInfo, url) == 64 && offsetof(PFactoryInfo, email) == 320 &&
              offsetof(PFactoryInfo, flags) == 448);
static_assert(sizeof(PClassInfo) == 116);
static_assert(offsetof(PClassInfo, cardinality) == 16 && offsetof(PClassInfo, category) == 20 &&
              offsetof(PClassInfo, name) == 52);
static_assert(sizeof(PClassInfo2) == 440);
static_assert(offsetof(PClassInfo2, name) == 52 && offsetof(PClassInfo2, classFlags) == 116 &&
              offsetof(PClassInfo2, subCategories) == 120 && offsetof(PClassInfo2, vendor) == 248 &&
              offsetof(PClassInfo2, version) == 312 && offsetof(PClassInfo2, sdkVersion) == 376);
static_assert(sizeof(PClassInfoW) == 696);
static_assert(offsetof(PClassInfoW, name) == 52 && offsetof(PClassInfoW, classFlags) == 180 &&
              offsetof(PClassInfoW, subCategories) == 184 && offsetof(PClassInfoW, vendor) == 312 &&
              offsetof(PClassInfoW, version) == 440 && offsetof(PClassInfoW, sdkVersion) == 568);

// Implemented by the plug-in. [setup thread] for every method.
struct IPluginFactory : FUnknown {
    static constexpr Uid iid = MakeUid(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F);

    virtual tresult VST3_CALL getFactoryInfo(PFactoryInfo* info) = 0;
    virtual std::int32_t VST3_CALL countClasses() = 0;
    // Index outside 0 .. countClasses()-1: kInvalidArgument.
    virtual tresult VST3_CALL getClassInfo(std::int32_t index, PClassInfo* info) = 0;
    // cid16, iid16: 16 raw bytes each. A new instance of the class, queried
    // for iid16, in *obj (caller releases); unknown class or interface: null
    // and kNoInterface.
    virtual tresult VST3_CALL createInstance(const char* cid16, const char* iid16, void** obj) = 0;

protected:
    ~IPluginFactory() = default;
};

struct IPluginFactory2 : IPluginFactory {
    static constexpr Uid iid = MakeUid(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);

    virtual tresult VST3_CALL getClassInfo2(std::int32_t index, PClassInfo2* info) = 0;

protected:
    ~IPluginFactory2() = default;
};

struct IPluginFactory3 : IPluginFactory2 {
    static constexpr Uid iid = MakeUid(0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931);

    virtual tresult VST3_CALL getClassInfoUnicode(std::int32_t index, PClassInfoW* info) = 0;
    // context: the host application object, borrowed until the factory's
    // last release.
    virtual tresult VST3_CALL setHostContext(FUnknown* context) = 0;

protected:
    ~IPluginFactory3() = default;
};

static_assert(sizeof(IPluginFactory3) == sizeof(void*));

}  // namespace vst3
