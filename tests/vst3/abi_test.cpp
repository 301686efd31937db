// The interface declarations against the binary layout a host relies on:
// every ID's 16 bytes on this platform, and every method's vtable slot.
// Host and plug-in share these headers, so a wrong word or a method out of
// order would pass every test between the two: only these catch it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "vst3/abi/component.h"
#include "vst3/abi/controller.h"
#include "vst3/abi/factory.h"
#include "vst3/abi/host.h"
#include "vst3/abi/processor.h"

namespace vst3 {
namespace {

// Hex prints each of the 16 bytes as two uppercase hex digits and a space. "%02X " needs 3
// characters plus the NUL, which is exactly sizeof byte. The cast through unsigned char keeps a
// byte such as C0 from being sign-extended into a wider value. pop_back drops the final space,
// which requires bytes to be non-empty.
std::string Hex(const Uid& id) {
    std::string text;
    char byte[4];
    for (char c : id.bytes) {
        std::snprintf(byte, sizeof byte, "%02X ",
                      static_cast<unsigned>(static_cast<unsigned char>(c)));
        text += byte;
    }
    text.pop_back();
    return text;
}

// Each case carries the expected text for both platforms, so one table serves every build. name
// only labels a failure message.
struct IdCase {
    const char* name;
    Uid id;
    const char* linuxBytes;
    const char* windowsBytes;
};

// clang-format off
const IdCase kIds[] = {
    {"FUnknown", FUnknown::iid,
     "00 00 00 00 00 00 00 00 C0 00 00 00 00 00 00 46", "00 00 00 00 00 00 00 00 C0 00 00 00 00 00 00 46"},
    {"IPluginBase", IPluginBase::iid,
     "22 88 8D DB 15 6E 45 AE 83 58 B3 48 08 19 06 25", "DB 8D 88 22 6E 15 AE 45 83 58 B3 48 08 19 06 25"},
    {"IPluginFactory", IPluginFactory::iid,
     "7A 4D 81 1C 52 11 4A 1F AE D9 D2 EE 0B 43 BF 9F", "1C 81 4D 7A 11 52 1F 4A AE D9 D2 EE 0B 43 BF 9F"},
    {"IPluginFactory2", IPluginFactory2::iid,
     "00 07 B6 50 F2 4B 4C 0B A4 64 ED B9 F0 0B 2A BB", "50 B6 07 00 4B F2 0B 4C A4 64 ED B9 F0 0B 2A BB"},
    {"IPluginFactory3", IPluginFactory3::iid,
     "45 55 A2 AB C1 23 4E 57 9B 12 29 10 36 87 89 31", "AB A2 55 45 23 C1 57 4E 9B 12 29 10 36 87 89 31"},
    {"IComponent", IComponent::iid,
     "E8 31 FF 31 F2 D5 43 01 92 8E BB EE 25 69 78 02", "31 FF 31 E8 D5 F2 01 43 92 8E BB EE 25 69 78 02"},
    {"IAudioProcessor", IAudioProcessor::iid,
     "42 04 3F 99 B7 DA 45 3C A5 69 E7 9D 9A AE C3 3D", "99 3F 04 42 DA B7 3C 45 A5 69 E7 9D 9A AE C3 3D"},
    {"IProcessContextRequirements", IProcessContextRequirements::iid,
     "2A 65 43 03 EF 76 4E 3D 95 B5 FE 83 73 0E F6 D0", "03 43 65 2A 76 EF 3D 4E 95 B5 FE 83 73 0E F6 D0"},
    {"IEditController", IEditController::iid,
     "DC D7 BB E3 77 42 44 8D A8 74 AA CC 97 9C 75 9E", "E3 BB D7 DC 42 77 8D 44 A8 74 AA CC 97 9C 75 9E"},
    {"IEditController2", IEditController2::iid,
     "7F 4E FE 59 F3 20 49 67 AC 27 A3 AE AF B6 30 38", "59 FE 4E 7F 20 F3 67 49 AC 27 A3 AE AF B6 30 38"},
    {"IConnectionPoint", kIConnectionPointIid,
     "70 A4 15 6F 6E 6E 40 26 98 91 48 BF AA 60 D8 D1", "6F 15 A4 70 6E 6E 26 40 98 91 48 BF AA 60 D8 D1"},
    {"IUnitInfo", kIUnitInfoIid,
     "3D 4B D6 B5 91 3A 4F D2 A8 86 E7 68 A5 EB 92 C1", "B5 D6 4B 3D 3A 91 D2 4F A8 86 E7 68 A5 EB 92 C1"},
    {"IComponentHandler", IComponentHandler::iid,
     "93 A0 BE A3 0B D0 45 DB 8E 89 0B 0C C1 E4 6A C6", "A3 BE A0 93 D0 0B DB 45 8E 89 0B 0C C1 E4 6A C6"},
    {"IComponentHandler2", IComponentHandler2::iid,
     "F0 40 B4 B3 A3 60 45 EC AB CD C0 45 B4 D5 A2 CC", "B3 B4 40 F0 60 A3 EC 45 AB CD C0 45 B4 D5 A2 CC"},
    {"IUnitHandler", kIUnitHandlerIid,
     "4B 51 47 F8 46 54 48 6B 8D AB 30 BA 16 3A 3C 56", "F8 47 51 4B 54 46 6B 48 8D AB 30 BA 16 3A 3C 56"},
    {"IHostApplication", IHostApplication::iid,
     "58 E5 95 CC DB 2D 49 69 8B 6A AF 8C 36 A6 64 E5", "CC 95 E5 58 2D DB 69 49 8B 6A AF 8C 36 A6 64 E5"},
    {"IPlugInterfaceSupport", IPlugInterfaceSupport::iid,
     "4F B5 8B 9E 9E AA 4E 0F AB 36 1C 1C CC B5 6F EA", "9E 8B B5 4F AA 9E 0F 4E AB 36 1C 1C CC B5 6F EA"},
    {"IMessage", kIMessageIid,
     "93 6F 03 3B C6 C0 47 DB BB 08 82 F8 13 C1 E6 13", "3B 03 6F 93 C0 C6 DB 47 BB 08 82 F8 13 C1 E6 13"},
    {"IAttributeList", kIAttributeListIid,
     "1E 5F 0A EB CC 7F 45 33 A2 54 40 11 38 AD 5E E4", "EB 0A 5F 1E 7F CC 33 45 A2 54 40 11 38 AD 5E E4"},
    {"IBStream", IBStream::iid,
     "C3 BF 6E A2 30 99 47 52 9B 6B F9 90 1E E3 3E 9B", "A2 6E BF C3 99 30 52 47 9B 6B F9 90 1E E3 3E 9B"},
    {"ISizeableStream", kISizeableStreamIid,
     "04 F9 54 9E E0 2F 4E 6E 87 E8 6A 87 47 F4 E1 7F", "9E 54 F9 04 2F E0 6E 4E 87 E8 6A 87 47 F4 E1 7F"},
    {"IStreamAttributes", kIStreamAttributesIid,
     "D6 CE 2F FC EF AF 4B 8C 9E 74 F1 BB 12 DA 44 B4", "FC 2F CE D6 AF EF 8C 4B 9E 74 F1 BB 12 DA 44 B4"},
    {"IParameterChanges", IParameterChanges::iid,
     "A4 77 96 63 0B B6 4A 56 B4 43 84 A8 46 6F EB 9D", "63 96 77 A4 B6 0B 56 4A B4 43 84 A8 46 6F EB 9D"},
    {"IParamValueQueue", IParamValueQueue::iid,
     "01 26 3A 18 ED 07 4F 6F 98 C9 D3 56 46 86 F9 BA", "18 3A 26 01 07 ED 6F 4F 98 C9 D3 56 46 86 F9 BA"},
    {"IEventList", IEventList::iid,
     "3A 2C 42 14 34 63 49 FE B2 C4 F3 97 B9 69 5A 44", "14 42 2C 3A 63 34 FE 49 B2 C4 F3 97 B9 69 5A 44"},
    {"IEditControllerHostEditing", kIEditControllerHostEditingIid,
     "C1 27 12 08 70 59 40 98 B9 DD 34 B3 6B B0 19 5E", "08 12 27 C1 59 70 98 40 B9 DD 34 B3 6B B0 19 5E"},
    {"IMidiMapping", kIMidiMappingIid,
     "DF 0F F9 F7 49 B7 46 69 B6 3A B7 32 7A DB F5 E5", "F7 F9 0F DF B7 49 69 46 B6 3A B7 32 7A DB F5 E5"},
    {"IMidiLearn", kIMidiLearnIid,
     "6B 24 49 CC 41 97 40 B5 AB 3C 79 DA C5 FE 5C 86", "CC 49 24 6B 97 41 B5 40 AB 3C 79 DA C5 FE 5C 86"},
    {"IInfoListener", kIInfoListenerIid,
     "0F 19 47 81 8D 98 4A DA BB A0 C1 EF C0 11 D8 D0", "81 47 19 0F 98 8D DA 4A BB A0 C1 EF C0 11 D8 D0"},
    {"IPlugView", kIPlugViewIid,
     "5B C3 25 07 D0 60 49 EA A6 15 1B 52 2B 75 5B 29", "07 25 C3 5B 60 D0 EA 49 A6 15 1B 52 2B 75 5B 29"},
    {"IPlugFrame", kIPlugFrameIid,
     "36 7F AF 01 AF A9 46 93 8D 4D A2 A0 ED 08 82 A3", "01 AF 7F 36 A9 AF 93 46 8D 4D A2 A0 ED 08 82 A3"},
    {"IAudioPresentationLatency", kIAudioPresentationLatencyIid,
     "30 9E CE 78 EB 7D 4F AE 8B 22 25 D9 09 FD 08 B6", "78 CE 9E 30 7D EB AE 4F 8B 22 25 D9 09 FD 08 B6"},
};
// clang-format on

TEST(InterfaceIds, HaveThePlatformsBytes) {
    // Windows builds compare against windowsBytes, and every other target, whatever its system,
    // compares against linuxBytes. A mismatch prints both hex strings together with the
    // interface's name.
    for (const IdCase& c : kIds) {
#if defined(_WIN32)
        EXPECT_EQ(Hex(c.id), c.windowsBytes) << c.name;
#else
        EXPECT_EQ(Hex(c.id), c.linuxBytes) << c.name;
#endif
    }
}

TEST(InterfaceIds, CompareAsSixteenBytes) {
    char copy[16];
    std::memcpy(copy, IComponent::iid.bytes, sizeof copy);
    // SameUid takes a raw 16-byte buffer. An identical copy must match, flipping the lowest bit of
    // the last byte must not, and a null buffer answers false.
    EXPECT_TRUE(SameUid(copy, IComponent::iid));
    copy[15] ^= 1;
    EXPECT_FALSE(SameUid(copy, IComponent::iid));
    EXPECT_FALSE(SameUid(nullptr, IComponent::iid));
}

// A virtual member function pointer, with the compilers of every target
// (the Itanium C++ ABI, mingw-w64 included), holds 1 + the slot's byte
// offset in the vtable.
template <class Member>
std::size_t SlotOf(Member member) {
    // Representation mirrors a member function pointer as two words, an address-or-offset field
    // and a this-adjustment. The static_assert stops the build on any target where Member is not
    // that size, instead of letting memcpy read past the pointer or miss part of it.
    struct Representation {
        std::uintptr_t pointer;
        std::ptrdiff_t adjustment;
    };
    static_assert(sizeof(Member) == sizeof(Representation));
    Representation r{};
    std::memcpy(&r, &member, sizeof r);
    // The result undoes the 1 + byte offset encoding. With 8-byte pointers, slot 3 sits at byte
    // offset 24, so the field holds 25 and (25 - 1) / 8 = 3. With 4-byte pointers, slot 5 sits at
    // offset 20, the field holds 21, and 20 / 4 = 5.
    return (r.pointer - 1) / sizeof(void*);
}

// slot is what the compiler placed and expected is what a host assumes. name carries the
// Interface::method text for the failure message.
struct SlotCase {
    const char* name;
    std::size_t slot;
    std::size_t expected;
};

// VT_SLOT stringizes both names and relies on adjacent literals joining into one string, such as
// "FUnknown::addRef". The slot is computed when the array is built.
#define VT_SLOT(Interface, method, n) \
    { #Interface "::" #method, SlotOf(&Interface::method), n }

// The expected numbers continue across each inheritance chain. FUnknown holds slots 0 to 2, so the
// first own method of IPluginBase, IAudioProcessor, IHostApplication and the other direct
// extensions is at 3. IComponent's first is at 5, after the five slots 0 to 4. IPluginFactory2 and
// IPluginFactory3 continue at 7 and at 8 and 9.
TEST(InterfaceSlots, FollowTheDeclarationOrder) {
    const SlotCase cases[] = {
        VT_SLOT(FUnknown, queryInterface, 0),
        VT_SLOT(FUnknown, addRef, 1),
        VT_SLOT(FUnknown, release, 2),
        VT_SLOT(IPluginBase, initialize, 3),
        VT_SLOT(IPluginBase, terminate, 4),
        VT_SLOT(IPluginFactory, getFactoryInfo, 3),
        VT_SLOT(IPluginFactory, countClasses, 4),
        VT_SLOT(IPluginFactory, getClassInfo, 5),
        VT_SLOT(IPluginFactory, createInstance, 6),
        VT_SLOT(IPluginFactory2, getClassInfo2, 7),
        VT_SLOT(IPluginFactory3, getClassInfoUnicode, 8),
        VT_SLOT(IPluginFactory3, setHostContext, 9),
        VT_SLOT(IComponent, getControllerClassId, 5),
        VT_SLOT(IComponent, setIoMode, 6),
        VT_SLOT(IComponent, getBusCount, 7),
        VT_SLOT(IComponent, getBusInfo, 8),
        VT_SLOT(IComponent, getRoutingInfo, 9),
        VT_SLOT(IComponent, activateBus, 10),
        VT_SLOT(IComponent, setActive, 11),
        VT_SLOT(IComponent, setState, 12),
        VT_SLOT(IComponent, getState, 13),
        VT_SLOT(IAudioProcessor, setBusArrangements, 3),
        VT_SLOT(IAudioProcessor, getBusArrangement, 4),
        VT_SLOT(IAudioProcessor, canProcessSampleSize, 5),
        VT_SLOT(IAudioProcessor, getLatencySamples, 6),
        VT_SLOT(IAudioProcessor, setupProcessing, 7),
        VT_SLOT(IAudioProcessor, setProcessing, 8),
        VT_SLOT(IAudioProcessor, process, 9),
        VT_SLOT(IAudioProcessor, getTailSamples, 10),
        VT_SLOT(IProcessContextRequirements, getProcessContextRequirements, 3),
        VT_SLOT(IEditController, setComponentState, 5),
        VT_SLOT(IEditController, setState, 6),
        VT_SLOT(IEditController, getState, 7),
        VT_SLOT(IEditController, getParameterCount, 8),
        VT_SLOT(IEditController, getParameterInfo, 9),
        VT_SLOT(IEditController, getParamStringByValue, 10),
        VT_SLOT(IEditController, getParamValueByString, 11),
        VT_SLOT(IEditController, normalizedParamToPlain, 12),
        VT_SLOT(IEditController, plainParamToNormalized, 13),
        VT_SLOT(IEditController, getParamNormalized, 14),
        VT_SLOT(IEditController, setParamNormalized, 15),
        VT_SLOT(IEditController, setComponentHandler, 16),
        VT_SLOT(IEditController, createView, 17),
        VT_SLOT(IEditController2, setKnobMode, 3),
        VT_SLOT(IEditController2, openHelp, 4),
        VT_SLOT(IEditController2, openAboutBox, 5),
        VT_SLOT(IHostApplication, getName, 3),
        VT_SLOT(IHostApplication, createInstance, 4),
        VT_SLOT(IPlugInterfaceSupport, isPlugInterfaceSupported, 3),
        VT_SLOT(IComponentHandler, beginEdit, 3),
        VT_SLOT(IComponentHandler, performEdit, 4),
        VT_SLOT(IComponentHandler, endEdit, 5),
        VT_SLOT(IComponentHandler, restartComponent, 6),
        VT_SLOT(IComponentHandler2, setDirty, 3),
        VT_SLOT(IComponentHandler2, requestOpenEditor, 4),
        VT_SLOT(IComponentHandler2, startGroupEdit, 5),
        VT_SLOT(IComponentHandler2, finishGroupEdit, 6),
        VT_SLOT(IBStream, read, 3),
        VT_SLOT(IBStream, write, 4),
        VT_SLOT(IBStream, seek, 5),
        VT_SLOT(IBStream, tell, 6),
        VT_SLOT(IParamValueQueue, getParameterId, 3),
        VT_SLOT(IParamValueQueue, getPointCount, 4),
        VT_SLOT(IParamValueQueue, getPoint, 5),
        VT_SLOT(IParamValueQueue, addPoint, 6),
        VT_SLOT(IParameterChanges, getParameterCount, 3),
        VT_SLOT(IParameterChanges, getParameterData, 4),
        VT_SLOT(IParameterChanges, addParameterData, 5),
        VT_SLOT(IEventList, getEventCount, 3),
        VT_SLOT(IEventList, getEvent, 4),
        VT_SLOT(IEventList, addEvent, 5),
    };
    // EXPECT_EQ rather than ASSERT_EQ lets every misplaced method be reported in one run, each
    // under its own name.
    for (const SlotCase& c : cases) EXPECT_EQ(c.slot, c.expected) << c.name;
}

#undef VT_SLOT

}  // namespace
}  // namespace vst3
