// A framework effect for tests: a parameter table chosen per test, kernels
// that log what they receive, and hooks that answer, refuse, hand over long
// or missing strings, or fail to allocate.
#pragma once

#include <array>
#include <new>
#include <string>
#include <vector>

#include "core/cftypes.h"
#include "framework/vt_au_base.h"

namespace fwtest {

// How each overridable hook of FrameworkEffect answers. Refuse passes the call to VtAuBase. Answer
// hands back fixed texts. LongString hands back a text too long for a 24-byte display. NullString
// returns noErr without setting outString. OutOfMemory throws std::bad_alloc.
// GetParameterValueStrings has no NullString case, so there it answers like Answer.
enum class Hook { Refuse, Answer, LongString, NullString, OutOfMemory };

// One record per Process call. silence keeps the address of the caller's flag, so tests can
// compare which flag was handed in. silenceOnEntry keeps the flag's value at the moment of the
// call.
struct KernelCall {
    int kernel;
    const float* source;
    float* destination;
    std::uint32_t frames;
    std::uint32_t channels;
    bool* silence;
    bool silenceOnEntry;
};

// Shared by every kernel of one effect. kernelsAlive rises in each kernel's constructor and falls
// in its destructor, while kernelsDeleted only rises, so a test can tell kernels still held from
// kernels already freed.
struct Counters {
    std::vector<KernelCall> calls;
    int kernelsAlive = 0;
    int kernelsDeleted = 0;
};

// A string with one reference for the caller, as a property hands it over.
inline CFString* NewString(const char* text) {
    auto* s = new CFString(text);
    CFRetain(s);
    return s;
}

// Does no audio work and never writes dst; each Process call only appends what it was given to the
// shared log.
class LoggingKernel final : public AUKernelBase {
public:
    // Holds a reference to the Counters, so the Counters must outlive every kernel made from them.
    LoggingKernel(Counters& c, int id) : counters(c), kernel(id) { ++counters.kernelsAlive; }
    ~LoggingKernel() override {
        --counters.kernelsAlive;
        ++counters.kernelsDeleted;
    }
    void Process(const float* src, float* dst, std::uint32_t frames, std::uint32_t channels,
                 bool& silence) override {
        counters.calls.push_back({kernel, src, dst, frames, channels, &silence, silence});
    }

private:
    Counters& counters;
    int kernel;
};

class FrameworkEffect final : public VtAuBase {
public:
    // With no Counters no kernels are created, because NewKernel dereferences counters. A
    // missingKernel of -1 matches no id, since ids start at 0.
    FrameworkEffect(const std::array<ParamInfo, kNumParams>& table, Counters* c = nullptr,
                    VstInt32 outputs = 2, VstInt32 inputs = 2, int missingKernel = -1)
        : VtAuBase(nullptr, table, "Vantorel"), counters(c), nullKernel(missingKernel) {
        setNumInputs(inputs);
        setNumOutputs(outputs);
        if (counters) CreateKernels();
    }

    AUKernelBase* NewKernel() override {
        // Ids count up from 0 in call order, and made advances even for the kernel left out. With
        // missingKernel 1, the calls give kernel 0, then nullptr, then kernel 2.
        const int id = made++;
        if (nullKernel == id) return nullptr;
        return new LoggingKernel(*counters, id);
    }

    OSStatus GetParameterValueStrings(AudioUnitScope scope, AudioUnitParameterID id,
                                      CFArray** out) override {
        ++valueStringCalls;
        switch (valueStrings) {
            case Hook::Refuse: return VtAuBase::GetParameterValueStrings(scope, id, out);
            case Hook::OutOfMemory: throw std::bad_alloc();
            case Hook::LongString: {
                // The first text is exactly 24 characters, so with its NUL it needs 25 bytes, one
                // more than the display holds.
                CFString* pair[2] = {CFSTR("A value string of 24 chr"), CFSTR("No")};
                *out = CFArrayCreate(pair);
                return noErr;
            }
            // Reached by Answer and by NullString.
            default: {
                CFString* pair[2] = {CFSTR("Samples"), CFSTR("Seconds")};
                *out = CFArrayCreate(pair);
                return noErr;
            }
        }
    }

    OSStatus GetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                         void* data) override {
        ++propertyCalls;
        // The cast happens for any property id, but the pointer is only dereferenced in the
        // LongString and default branches.
        auto* request = static_cast<AudioUnitParameterStringFromValue*>(data);
        switch (property) {
            case Hook::Refuse: return VtAuBase::GetProperty(id, scope, element, data);
            case Hook::OutOfMemory: throw std::bad_alloc();
            // Succeeds while leaving outString as the caller set it.
            case Hook::NullString: return noErr;
            case Hook::LongString:
                // The text is 25 characters, too long for the 24-byte display even before its NUL.
                request->outString = NewString("a property text too long!");
                return noErr;
            default:
                lastRequest = *request;
                // requestedValue keeps -1 when inValue is null, which lets a test tell "stored
                // value asked" from "a value handed in".
                if (request->inValue) requestedValue = *request->inValue;
                request->outString = NewString("prop");
                return noErr;
        }
    }

    void* GetProductStorage() override { return nullptr; }

    using VtAuBase::CurrentProgram;
    using VtAuBase::Program;

    Counters* counters;
    int nullKernel;  // the kernel NewKernel does not make
    int made = 0;
    // Both hooks start at Refuse, so a fresh effect answers as VtAuBase does.
    Hook valueStrings = Hook::Refuse;
    Hook property = Hook::Refuse;
    int valueStringCalls = 0;
    int propertyCalls = 0;
    AudioUnitParameterStringFromValue lastRequest{};  // inValue borrowed: dangles after the call
    float requestedValue = -1.0f;                     // *inValue, when it was set
};

}  // namespace fwtest
