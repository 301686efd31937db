// The VST3 binary interface's basic types, result codes, 16-byte IDs and
// FUnknown, the root of every interface. The headers in this folder are the
// binary contract between a VST3 host and a plug-in module: each interface is
// a struct of pure virtual methods in vtable slot order (base interface slots
// first), every method in the interface calling convention, with no data, no
// destructor in the vtable and no extra virtuals. Nothing here may change
// order, size or alignment.
//
// Each interface says which side implements it. Thread and ownership tags are
// the ones defined at the top of vst2/aeffect.h, plus one for this format:
//   [setup thread]   a host thread other than the audio thread (user
//                    interface, session loading, scanning); it may run while
//                    the audio thread is inside process.
// Text and structs a caller passes in are borrowed until the call returns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Every interface method: stdcall on 32-bit Windows (self on the stack, the
// callee pops); accepted and meaningless on 64-bit Windows; nothing elsewhere.
#if defined(_WIN32)
#define VST3_CALL __stdcall
#else
#define VST3_CALL
#endif

namespace vst3 {

using tresult = std::int32_t;
using TBool = std::uint8_t;
using char16 = char16_t;        // one UTF-16 code unit (wchar_t is 4 bytes on Linux)
using String128 = char16[128];  // NUL-terminated within the 128 units
using ParamID = std::uint32_t;  // 0 .. 0x7FFFFFFF
using ParamValue = double;      // normalised, 0.0 .. 1.0
using SpeakerArrangement = std::uint64_t;
using TSamples = std::int64_t;
using SampleRate = double;
using Sample32 = float;
using Sample64 = double;
using TSize = std::int64_t;

inline constexpr ParamID kNoParamId = 0xFFFFFFFFu;

// Result codes. They differ per platform (COM values on Windows): compare
// with the constants, never by sign.
#if defined(_WIN32)
inline constexpr tresult kResultOk = 0;
inline constexpr tresult kResultTrue = 0;
inline constexpr tresult kResultFalse = 1;
inline constexpr tresult kNoInterface = static_cast<tresult>(0x80004002u);
inline constexpr tresult kInvalidArgument = static_cast<tresult>(0x80070057u);
inline constexpr tresult kNotImplemented = static_cast<tresult>(0x80004001u);
inline constexpr tresult kInternalError = static_cast<tresult>(0x80004005u);
inline constexpr tresult kNotInitialized = static_cast<tresult>(0x8000FFFFu);
inline constexpr tresult kOutOfMemory = static_cast<tresult>(0x8007000Eu);
#else
inline constexpr tresult kResultOk = 0;
inline constexpr tresult kResultTrue = 0;
inline constexpr tresult kResultFalse = 1;
inline constexpr tresult kNoInterface = -1;
inline constexpr tresult kInvalidArgument = 2;
inline constexpr tresult kNotImplemented = 3;
inline constexpr tresult kInternalError = 4;
inline constexpr tresult kNotInitialized = 5;
inline constexpr tresult kOutOfMemory = 6;
#endif

// A 16-byte interface or class ID, raw bytes as they travel through the
// interface (a `const char*` to 16 bytes, not a string).
struct Uid {
    char bytes[16];
    constexpr const char* data() const noexcept { return bytes; }
};
static_assert(sizeof(Uid) == 16);

// An ID from its four 32-bit words, in the platform's byte order: on Windows
// w1 little-endian, then w2's high and low halves each little-endian; on
// Linux w1 and w2 big-endian. w3 and w4 are big-endian everywhere. So an ID
// printed as the four words reads the same on every platform.
constexpr Uid MakeUid(std::uint32_t w1, std::uint32_t w2, std::uint32_t w3,
                      std::uint32_t w4) noexcept {
    auto byte = [](std::uint32_t w, int shift) {
        return static_cast<char>(static_cast<unsigned char>((w >> shift) & 0xFFu));
    };
    Uid id{};
#if defined(_WIN32)
    id.bytes[0] = byte(w1, 0);
    id.bytes[1] = byte(w1, 8);
    id.bytes[2] = byte(w1, 16);
    id.bytes[3] = byte(w1, 24);
    id.bytes[4] = byte(w2, 16);
    id.bytes[5] = byte(w2, 24);
    id.bytes[6] = byte(w2, 0);
    id.bytes[7] = byte(w2, 8);
#else
    id.bytes[0] = byte(w1, 24);
    id.bytes[1] = byte(w1, 16);
    id.bytes[2] = byte(w1, 8);
    id.bytes[3] = byte(w1, 0);
    id.bytes[4] = byte(w2, 24);
    id.bytes[5] = byte(w2, 16);
    id.bytes[6] = byte(w2, 8);
    id.bytes[7] = byte(w2, 0);
#endif
    for (int i = 0; i < 4; ++i) {
        id.bytes[8 + i] = byte(w3, 24 - 8 * i);
        id.bytes[12 + i] = byte(w4, 24 - 8 * i);
    }
    return id;
}

// True when the 16 bytes at `id` (which may be null: false) equal `uid`.
inline bool SameUid(const char* id, const Uid& uid) noexcept {
    return id != nullptr && std::memcmp(id, uid.bytes, sizeof uid.bytes) == 0;
}

// The root of every interface. Implemented by both sides. Every interface of
// one object answers the FUnknown ID with one canonical pointer, and all of
// them share one reference count.
struct FUnknown {
    static constexpr Uid iid = MakeUid(0x00000000, 0x00000000, 0xC0000000, 0x00000046);

    // On a match stores the interface pointer in *obj, adds a reference
    // (caller releases) and answers kResultOk; otherwise stores null and
    // answers kNoInterface. [any host thread]
    virtual tresult VST3_CALL queryInterface(const char* iid16, void** obj) = 0;
    // Both answer the new count, for information only. [any host thread]
    virtual std::uint32_t VST3_CALL addRef() = 0;
    // The object is destroyed when its count reaches zero.
    virtual std::uint32_t VST3_CALL release() = 0;

protected:
    // Never deleted through an interface pointer: release() ends the life.
    ~FUnknown() = default;
};

// Interface pointers are one vtable pointer each, on every target.
static_assert(sizeof(FUnknown) == sizeof(void*));

}  // namespace vst3
