// IEditController: the plug-in's parameters as a host shows and sets them,
// and its editor. Implemented by the plug-in.
#pragma once

#include "vst3/abi/host.h"
#include "vst3/abi/plugin_base.h"

namespace vst3 {

// ParameterInfo.flags
enum ParameterFlags : std::int32_t {
    kNoFlags = 0,
    kCanAutomate = 0x1,
    kIsReadOnly = 0x2,
    kIsWrapAround = 0x4,
    kIsList = 0x8,
    kIsHidden = 0x10,
    kIsProgramChange = 0x8000,
    kIsBypass = 0x10000,
};

enum KnobModes : std::int32_t { kCircularMode = 0, kRelativCircularMode = 1, kLinearMode = 2 };

// Unit IDs
inline constexpr std::int32_t kRootUnitId = 0;
inline constexpr std::int32_t kNoParentUnitId = -1;
inline constexpr std::int32_t kNoProgramListId = -1;

// createView's name of the editor view.
inline constexpr char kEditorViewType[] = "editor";

struct ParameterInfo {
    ParamID id;
    String128 title;
    String128 shortTitle;
    String128 units;
    std::int32_t stepCount;  // 0 continuous; N > 0: N + 1 discrete values
    ParamValue defaultNormalizedValue;
    std::int32_t unitId;
    std::int32_t flags;  // ParameterFlags
};

static_assert(sizeof(ParameterInfo) == 792 && alignof(ParameterInfo) == 8);
static_assert(offsetof(ParameterInfo, title) == 4 && offsetof(ParameterInfo, shortTitle) == 260 &&
              offsetof(ParameterInfo, units) == 516 && offsetof(ParameterInfo, stepCount) == 772 &&
              offsetof(ParameterInfo, defaultNormalizedValue) == 776 &&
              offsetof(ParameterInfo, unitId) == 784 && offsetof(ParameterInfo, flags) == 788);

// An editor view; only its ID is needed by a plug-in without an editor.
struct IPlugView;
inline constexpr Uid kIPlugViewIid = MakeUid(0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29);

struct IEditController : IPluginBase {
    static constexpr Uid iid = MakeUid(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);

    // The component's state bytes (as its getState wrote them). [setup thread]
    virtual tresult VST3_CALL setComponentState(IBStream* state) = 0;
    // The controller's own state. [setup thread]
    virtual tresult VST3_CALL setState(IBStream* state) = 0;
    virtual tresult VST3_CALL getState(IBStream* state) = 0;
    // [setup thread]
    virtual std::int32_t VST3_CALL getParameterCount() = 0;
    // Index outside 0 .. count-1: kInvalidArgument. [setup thread]
    virtual tresult VST3_CALL getParameterInfo(std::int32_t index, ParameterInfo* info) = 0;
    // text: 128 units to fill, NUL-terminated. [setup thread]
    virtual tresult VST3_CALL getParamStringByValue(ParamID id, ParamValue normalized,
                                                    char16* text) = 0;
    // text: NUL-terminated. Unparsable: kResultFalse. [setup thread]
    virtual tresult VST3_CALL getParamValueByString(ParamID id, char16* text,
                                                    ParamValue* normalized) = 0;
    // Pure conversions. [any host thread], the audio thread included.
    virtual ParamValue VST3_CALL normalizedParamToPlain(ParamID id, ParamValue normalized) = 0;
    virtual ParamValue VST3_CALL plainParamToNormalized(ParamID id, ParamValue plain) = 0;
    // [setup thread]
    virtual ParamValue VST3_CALL getParamNormalized(ParamID id) = 0;
    virtual tresult VST3_CALL setParamNormalized(ParamID id, ParamValue normalized) = 0;
    // handler: may be null (to let go of the previous one). [setup thread]
    virtual tresult VST3_CALL setComponentHandler(IComponentHandler* handler) = 0;
    // name: may be null. caller releases the view. [setup thread]
    virtual IPlugView* VST3_CALL createView(const char* name) = 0;

protected:
    ~IEditController() = default;
};

struct IEditController2 : FUnknown {
    static constexpr Uid iid = MakeUid(0x7F4EFE59, 0xF3204967, 0xAC27A3AE, 0xAFB63038);

    virtual tresult VST3_CALL setKnobMode(std::int32_t mode) = 0;  // KnobModes
    virtual tresult VST3_CALL openHelp(TBool onlyCheck) = 0;
    virtual tresult VST3_CALL openAboutBox(TBool onlyCheck) = 0;

protected:
    ~IEditController2() = default;
};

static_assert(sizeof(IEditController) == sizeof(void*));

// IDs of further plug-in interfaces hosts ask for, declared only by ID.
inline constexpr Uid kIConnectionPointIid = MakeUid(0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1);
inline constexpr Uid kIUnitInfoIid = MakeUid(0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1);
inline constexpr Uid kIEditControllerHostEditingIid =
    MakeUid(0xC1271208, 0x70594098, 0xB9DD34B3, 0x6BB0195E);
inline constexpr Uid kIMidiMappingIid = MakeUid(0xDF0FF9F7, 0x49B74669, 0xB63AB732, 0x7ADBF5E5);
inline constexpr Uid kIMidiLearnIid = MakeUid(0x6B2449CC, 0x419740B5, 0xAB3C79DA, 0xC5FE5C86);
inline constexpr Uid kIInfoListenerIid = MakeUid(0x0F194781, 0x8D984ADA, 0xBBA0C1EF, 0xC011D8D0);
inline constexpr Uid kIAudioPresentationLatencyIid =
    MakeUid(0x309ECE78, 0xEB7D4FAE, 0x8B2225D9, 0x09FD08B6);

}  // namespace vst3
