// IComponent: the plug-in's buses, activation and state. Implemented by the
// plug-in.
#pragma once

#include "vst3/abi/host.h"
#include "vst3/abi/plugin_base.h"

namespace vst3 {

enum MediaTypes : std::int32_t { kAudio = 0, kEvent = 1 };
enum BusDirections : std::int32_t { kInput = 0, kOutput = 1 };
enum BusTypes : std::int32_t { kMain = 0, kAux = 1 };
enum BusFlags : std::uint32_t { kDefaultActive = 0x1, kIsControlVoltage = 0x2 };
enum IoModes : std::int32_t { kSimple = 0, kAdvanced = 1, kOfflineProcessing = 2 };

struct BusInfo {
    std::int32_t mediaType;  // MediaTypes
    std::int32_t direction;  // BusDirections
    std::int32_t channelCount;
    String128 name;
    std::int32_t busType;  // BusTypes
    std::uint32_t flags;   // BusFlags
};

struct RoutingInfo {
    std::int32_t mediaType;
    std::int32_t busIndex;
    std::int32_t channel;
};

static_assert(sizeof(BusInfo) == 276 && alignof(BusInfo) == 4);
static_assert(offsetof(BusInfo, channelCount) == 8 && offsetof(BusInfo, name) == 12 &&
              offsetof(BusInfo, busType) == 268 && offsetof(BusInfo, flags) == 272);
static_assert(sizeof(RoutingInfo) == 12);

struct IComponent : IPluginBase {
    static constexpr Uid iid = MakeUid(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);

    // classId: 16 bytes to fill with the separate controller class's ID.
    // [setup thread]
    virtual tresult VST3_CALL getControllerClassId(char* classId) = 0;
    virtual tresult VST3_CALL setIoMode(std::int32_t mode) = 0;  // IoModes
    // [setup thread]
    virtual std::int32_t VST3_CALL getBusCount(std::int32_t type, std::int32_t dir) = 0;
    // Bad type, direction or index: kInvalidArgument. [setup thread]
    virtual tresult VST3_CALL getBusInfo(std::int32_t type, std::int32_t dir, std::int32_t index,
                                         BusInfo* bus) = 0;
    virtual tresult VST3_CALL getRoutingInfo(RoutingInfo* in, RoutingInfo* out) = 0;
    // [setup thread] or [audio thread]
    virtual tresult VST3_CALL activateBus(std::int32_t type, std::int32_t dir, std::int32_t index,
                                          TBool state) = 0;
    // May come without a matching earlier activation. [setup thread] or
    // [audio thread]
    virtual tresult VST3_CALL setActive(TBool state) = 0;
    // The component's state, in the plug-in's own format; the stream is the
    // host's, borrowed until the call returns. [setup thread], possibly
    // while the audio thread processes.
    virtual tresult VST3_CALL setState(IBStream* state) = 0;
    // Writes from the stream's current position. [setup thread]
    virtual tresult VST3_CALL getState(IBStream* state) = 0;

protected:
    ~IComponent() = default;
};
static_assert(sizeof(IComponent) == sizeof(void*));

}  // namespace vst3
