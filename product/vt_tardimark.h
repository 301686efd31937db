// Tardimark: passes two channels through unchanged and declares a latency,
// in samples or in seconds, in the record's initialDelay so that the host's
// delay compensation shifts the track. The last settings are remembered
// per user and become the starting values of every new instance.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "core/stored_defaults.h"
#include "framework/vt_au_base.h"

// Who the plug-in is, as the host sees it. Every answer that names the
// plug-in reads from the one record below; each text is borrowed until
// unload.
struct VtPluginIdentity {
    const char* effectName;     // effGetEffectName
    const char* productString;  // effGetProductString
    const char* vendorString;   // effGetVendorString, answered by the framework's effect
    VstInt32 vendorVersion;     // effGetVendorVersion; 0xMMmmpp, also the project version
    VstInt32 uniqueID;          // the record's uniqueID
    VstPlugCategory category;   // effGetPlugCategory
};

inline constexpr VtPluginIdentity kTardimarkIdentity{
    .effectName = "Tardimark",
    .productString = "Tardimark",
    .vendorString = "Vantorel",
    .vendorVersion = 0x10003,  // 1.0.3; the build reads the project version from this line
    .uniqueID = FourCC('V', 't', 'd', 'm'),
    .category = kPlugCategEffect,
};

// The texts are copied whole into the host's buffers: 32 bytes for the
// effect name, 64 for the vendor and the product, the NUL included.
static_assert(std::string_view(kTardimarkIdentity.effectName).size() < 32);
static_assert(std::string_view(kTardimarkIdentity.productString).size() < 64);
static_assert(std::string_view(kTardimarkIdentity.vendorString).size() < 64);

// The stored defaults live under the vendor's key, in an application key
// named after the product. The store (core) keeps that location itself,
// since it must not depend on the product; these keep the two in step.
static_assert(std::string_view(kStoredDefaultsMakerKey) == kTardimarkIdentity.vendorString);
static_assert(
    std::string_view(kStoredDefaultsApplicationKey).ends_with(kTardimarkIdentity.productString));

enum TardimarkParam : VstInt32 {
    kParamSamples = 0,          // latency in samples, whole numbers 0..4096
    kParamSeconds = 1,          // latency in seconds, 0..1
    kParamSamplesOrSeconds = 2  // mode: 0 samples, 1 seconds
};

extern const std::array<ParamInfo, kNumParams> ParamInfoTable;

class VtTardimark;

// Copies its channel's input to its output; nothing when they are the same
// buffer. Holds no state.
class VtTardimarkKernel final : public AUKernelBase {
public:
    // [construction] owner is borrowed until the effect is destroyed, and
    // never read.
    explicit VtTardimarkKernel(VtTardimark* owner) : effect(owner) {}
    // [audio thread] One block copy, none in place; a zero-length block
    // copies nothing.
    void Process(const float* inSourceP, float* inDestP, std::uint32_t inFramesToProcess,
                 std::uint32_t /*inNumChannels*/, bool& /*ioSilence*/) override {
        if (inSourceP != inDestP && inFramesToProcess > 0)
            std::memmove(inDestP, inSourceP, inFramesToProcess * sizeof(float));
    }

private:
    [[maybe_unused]] VtTardimark* effect;  // the effect that made it; never read
};

class VtTardimark final : public VtAuBase {
public:
    // [construction] blocks: three synchronous store reads, which put the
    // remembered values into program 0. Resolves the stored value names in
    // the literal cache here, so that setParameter takes no lock for them.
    explicit VtTardimark(audioMasterCallback host);

    // [any host thread] Asks the host for MIDI events (one call through the
    // host callback), after updating the latency: many hosts read it once,
    // right after resuming the effect.
    void resume() override;
    // [any host thread] Each changes an input of the latency and updates
    // initialDelay before it returns, so that a host reading it next finds
    // it current. The host is not notified.
    void setSampleRate(float rate) override;
    void setBlockSizeAndSampleRate(VstInt32 size, float rate) override;
    double updateSampleRate() override;
    // [any host thread] A program outside 0..7 changes nothing.
    void setProgram(VstInt32 program) override;
    // [audio thread] Updates the latency from the current program, then
    // passes the audio through. Allocates nothing, takes no lock, never
    // touches the store.
    void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) override;
    // [any host thread] blocks: one synchronous store write on the caller's
    // thread (WriteDefault, core/stored_defaults.h). On Linux, once this
    // process has written the name, one fstat, one pread and one pwrite, no
    // lock; the first write of a name opens the store file and takes its
    // flock, retried for at most about 20 ms. Stores the value in the
    // current program and remembers it, then updates the latency. An index
    // outside 0..2 does nothing and writes nothing.
    void setParameter(VstInt32 index, float value) override;
    // [any host thread] A restored plain value (saved settings): stored in
    // the current program and the latency updated, as setParameter does,
    // but never remembered: a restore is not a user's choice. Takes no lock
    // and touches no store. An index outside 0..2 does nothing.
    void RestoreParameter(VstInt32 index, float plain) override;
    // [any host thread] The identity's texts and numbers (kTardimarkIdentity).
    bool getEffectName(char* name) override;
    bool getProductString(char* text) override;
    VstInt32 getVendorVersion() override { return kTardimarkIdentity.vendorVersion; }
    VstInt32 canDo(char* text) override;  // [any host thread] 1 for "receiveVstMidiEvent" only
    VstInt32 getPlugCategory() override { return kTardimarkIdentity.category; }
    // [construction] caller releases (deletes) the kernel.
    AUKernelBase* NewKernel() override { return new VtTardimarkKernel(this); }
    // [any host thread] "Samples", "Seconds" for the mode parameter in a new
    // array (allocates three objects); caller releases the array.
    // blocks: the literal cache's mutex, at the first request only.
    OSStatus GetParameterValueStrings(AudioUnitScope scope, AudioUnitParameterID id,
                                      CFArray** outStrings) override;
    // [any host thread] Borrowed until the effect is destroyed.
    void* GetProductStorage() override { return &storage; }

    // [any host thread] Nothing in the system calls the three below.
    virtual std::int32_t QueryZero() { return 0; }
    virtual std::int32_t Version() { return kTardimarkIdentity.vendorVersion; }
    // The latency in seconds at the current sample rate, not truncated.
    virtual double GetLatency();

    // [audio thread] at every block, and [any host thread] after changing the
    // current program or the sample rate: recomputes initialDelay from them.
    void UpdateLatency();

private:
    std::int32_t storage;  // answered by GetProductStorage; nothing uses it
    // The three stored value names, borrowed until unload from the literal
    // cache at construction, so that setParameter takes no lock.
    CFString* storedNames[kNumParams] = {};
};
