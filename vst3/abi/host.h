// Interfaces the host implements and the plug-in calls: the host
// application, the component handler, byte streams, parameter changes and
// event lists.
#pragma once

#include "vst3/abi/base.h"

namespace vst3 {

// IComponentHandler::restartComponent flags
enum RestartFlags : std::int32_t {
    kReloadComponent = 0x1,
    kIoChanged = 0x2,
    kParamValuesChanged = 0x4,
    kLatencyChanged = 0x8,
    kParamTitlesChanged = 0x10,
    kMidiCCAssignmentChanged = 0x20,
    kNoteExpressionChanged = 0x40,
    kIoTitlesChanged = 0x80,
    kPrefetchableSupportChanged = 0x100,
    kRoutingInfoChanged = 0x200,
    kKeyswitchChanged = 0x400,
    kParamIDMappingChanged = 0x800,
};

// IBStream::seek modes
enum SeekMode : std::int32_t {
    kIBSeekSet = 0,  // from the start
    kIBSeekCur = 1,  // from the current position
    kIBSeekEnd = 2,  // from the end
};

// The host itself, handed to initialize as its context. [setup thread]
struct IHostApplication : FUnknown {
    static constexpr Uid iid = MakeUid(0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5);

    // name: the host's 128 units, filled NUL-terminated.
    virtual tresult VST3_CALL getName(char16* name) = 0;
    // A host-made object (a message or attribute list) in *obj; caller
    // releases.
    virtual tresult VST3_CALL createInstance(const char* cid16, const char* iid16, void** obj) = 0;

protected:
    ~IHostApplication() = default;
};

// Reached by queryInterface on the host context. [setup thread]
struct IPlugInterfaceSupport : FUnknown {
    static constexpr Uid iid = MakeUid(0x4FB58B9E, 0x9EAA4E0F, 0xAB361C1C, 0xCCB56FEA);

    virtual tresult VST3_CALL isPlugInterfaceSupported(const char* iid16) = 0;

protected:
    ~IPlugInterfaceSupport() = default;
};

// The host's side of a controller: edits by the plug-in's own editor and
// the notice of changed properties. Handed to setComponentHandler.
struct IComponentHandler : FUnknown {
    static constexpr Uid iid = MakeUid(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);

    virtual tresult VST3_CALL beginEdit(ParamID id) = 0;
    virtual tresult VST3_CALL performEdit(ParamID id, ParamValue normalized) = 0;
    virtual tresult VST3_CALL endEdit(ParamID id) = 0;
    // flags: RestartFlags. A host may accept it from the audio thread (and
    // may block on its own processing lock when it comes from another).
    virtual tresult VST3_CALL restartComponent(std::int32_t flags) = 0;

protected:
    ~IComponentHandler() = default;
};

struct IComponentHandler2 : FUnknown {
    static constexpr Uid iid = MakeUid(0xF040B4B3, 0xA36045EC, 0xABCDC045, 0xB4D5A2CC);

    virtual tresult VST3_CALL setDirty(TBool state) = 0;
    virtual tresult VST3_CALL requestOpenEditor(const char* name) = 0;
    virtual tresult VST3_CALL startGroupEdit() = 0;
    virtual tresult VST3_CALL finishGroupEdit() = 0;

protected:
    ~IComponentHandler2() = default;
};

// A byte stream for the plug-in's state. [setup thread]
struct IBStream : FUnknown {
    static constexpr Uid iid = MakeUid(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);

    // May read fewer than n bytes and still answer kResultOk: *nRead (if
    // not null) says how many.
    virtual tresult VST3_CALL read(void* buffer, std::int32_t n, std::int32_t* nRead) = 0;
    virtual tresult VST3_CALL write(void* buffer, std::int32_t n, std::int32_t* nWritten) = 0;
    // mode: SeekMode; *result (if not null) the new position.
    virtual tresult VST3_CALL seek(std::int64_t pos, std::int32_t mode, std::int64_t* result) = 0;
    virtual tresult VST3_CALL tell(std::int64_t* pos) = 0;

protected:
    ~IBStream() = default;
};

// The changes of one parameter within one block: points sorted by sample
// offset, normalised values. [audio thread]
struct IParamValueQueue : FUnknown {
    static constexpr Uid iid = MakeUid(0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA);

    virtual ParamID VST3_CALL getParameterId() = 0;
    virtual std::int32_t VST3_CALL getPointCount() = 0;
    // Index outside 0 .. getPointCount()-1: kResultFalse.
    virtual tresult VST3_CALL getPoint(std::int32_t index, std::int32_t* sampleOffset,
                                       ParamValue* value) = 0;
    virtual tresult VST3_CALL addPoint(std::int32_t sampleOffset, ParamValue value,
                                       std::int32_t* index) = 0;

protected:
    ~IParamValueQueue() = default;
};

// One queue per changed parameter, for one block. The queues are the
// host's, borrowed until process returns. [audio thread]
struct IParameterChanges : FUnknown {
    static constexpr Uid iid = MakeUid(0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D);

    virtual std::int32_t VST3_CALL getParameterCount() = 0;
    // Null for an index out of range.
    virtual IParamValueQueue* VST3_CALL getParameterData(std::int32_t index) = 0;
    // The ID is passed by pointer. Output changes only.
    virtual IParamValueQueue* VST3_CALL addParameterData(const ParamID* id,
                                                         std::int32_t* index) = 0;

protected:
    ~IParameterChanges() = default;
};

// The event record's layout is not needed by an effect without event buses:
// it is only ever handled by pointer.
struct Event;

// Events of one block. [audio thread]
struct IEventList : FUnknown {
    static constexpr Uid iid = MakeUid(0x3A2C4214, 0x346349FE, 0xB2C4F397, 0xB9695A44);

    virtual std::int32_t VST3_CALL getEventCount() = 0;
    virtual tresult VST3_CALL getEvent(std::int32_t index, Event* e) = 0;
    virtual tresult VST3_CALL addEvent(Event* e) = 0;

protected:
    ~IEventList() = default;
};

static_assert(sizeof(IBStream) == sizeof(void*) && sizeof(IEventList) == sizeof(void*));

// IDs of further host interfaces a plug-in may meet, declared only by ID.
inline constexpr Uid kIUnitHandlerIid = MakeUid(0x4B5147F8, 0x4654486B, 0x8DAB30BA, 0x163A3C56);
inline constexpr Uid kIMessageIid = MakeUid(0x936F033B, 0xC6C047DB, 0xBB0882F8, 0x13C1E613);
inline constexpr Uid kIAttributeListIid = MakeUid(0x1E5F0AEB, 0xCC7F4533, 0xA2544011, 0x38AD5EE4);
inline constexpr Uid kISizeableStreamIid = MakeUid(0x04F9549E, 0xE02F4E6E, 0x87E86A87, 0x47F4E17F);
inline constexpr Uid kIStreamAttributesIid =
    MakeUid(0xD6CE2FFC, 0xEFAF4B8C, 0x9E74F1BB, 0x12DA44B4);
inline constexpr Uid kIPlugFrameIid = MakeUid(0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3);

}  // namespace vst3
