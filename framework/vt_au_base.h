// The framework's effect: owns the programs and the per-channel kernels,
// keeps plain parameter values in the current program, gives the host the
// parameter and program texts, and offers Audio Unit style hooks that a
// product overrides.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "framework/au_types.h"
#include "framework/param_info.h"
#include "framework/vt_program.h"
#include "vst2/audioeffectx.h"

class CFArray;

// Processes one channel. Made by the effect's NewKernel at [construction],
// owned by the effect and destroyed with it.
class AUKernelBase {
public:
    virtual ~AUKernelBase() = default;
    virtual void Reset() {}  // nothing calls it
    // [audio thread] The host may pass a zero-length block, and the same
    // buffer as source and destination. ioSilence is one flag shared by every
    // kernel of the call.
    virtual void Process(const float* inSourceP, float* inDestP, std::uint32_t inFramesToProcess,
                         std::uint32_t inNumChannels, bool& ioSilence) = 0;

protected:
    AUKernelBase() = default;
    AUKernelBase(const AUKernelBase&) = default;
    AUKernelBase& operator=(const AUKernelBase&) = default;
};

struct PropertyListenerRecord {
    AudioUnitPropertyID propertyID;
    AudioUnitPropertyListenerProc procedure;
    void* userData;  // handed in with the listener, never interpreted
};

class VtAuBase : public AudioEffectX {
public:
    using ParamTable = std::span<const ParamInfo, kNumParams>;

    // [construction] Eight programs named "Defaults" holding the table's
    // defaults; program 0 current; no kernels yet. The table and the vendor
    // (the product's, answered by getVendorString) are borrowed until the
    // effect is destroyed.
    VtAuBase(audioMasterCallback host, ParamTable table, const char* vendor);
    // [any host thread] On the host's close: programs, listener list, kernels.
    ~VtAuBase() override;

    // [audio thread] Kernel i on input i and output i, one shared silence
    // flag per call. Allocates nothing, takes no lock.
    void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) override;
    // [any host thread] Normalised value → plain value in the current
    // program. An index outside the table changes nothing.
    void setParameter(VstInt32 index, float value) override;
    // [any host thread] Plain value of the current program → normalised; 0.0
    // outside the table.
    float getParameter(VstInt32 index) override;
    // [any host thread] Only existing programs can become current.
    void setProgram(VstInt32 program) override;
    void setProgramName(char* name) override;  // [any host thread] cut to 31 characters
    // [any host thread] At most 31 characters and the NUL, from one look-up
    // of the current program, so that a switch on another thread cannot
    // split the copy.
    void getProgramName(char* name) override;
    // [any host thread] Text buffers are the host's, borrowed until the call
    // returns. The display asks the hooks below and may allocate: a hook's
    // array or string is made and released within the call.
    void getParameterLabel(VstInt32 index, char* label) override;
    void getParameterDisplay(VstInt32 index, char* text) override;
    void getParameterName(VstInt32 index, char* text) override;  // exactly 16 bytes
    bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) override;
    bool getVendorString(char* text) override;  // the vendor given at construction

    // Hooks. Each answers an Audio Unit status unless noted.
    // [construction] Called by CreateKernels; caller releases (deletes) the
    // kernel.
    virtual AUKernelBase* NewKernel() { return nullptr; }
    // [any host thread] On 0: *outStrings holds an array whose element k
    // names plain value k; caller releases the array.
    virtual OSStatus GetParameterValueStrings(AudioUnitScope scope, AudioUnitParameterID id,
                                              CFArray** outStrings);
    // [any host thread] On 0 with kAudioUnitProperty_ParameterStringFromValue,
    // a non-null outString of the record: caller releases it.
    virtual OSStatus GetProperty(AudioUnitPropertyID id, AudioUnitScope scope,
                                 AudioUnitElement element, void* outData);
    // [any host thread] Nothing in the system calls the four below; the
    // listener list has no lock, so calls that change it must not overlap.
    virtual OSStatus GetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope,
                                     AudioUnitElement element, std::uint32_t* outDataSize,
                                     bool* outWritable);
    virtual OSStatus SetProperty(AudioUnitPropertyID id, AudioUnitScope scope,
                                 AudioUnitElement element, const void* inData,
                                 std::uint32_t inDataSize);
    virtual OSStatus AddPropertyListener(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc,
                                         void* userData);  // allocates
    virtual OSStatus RemovePropertyListener(AudioUnitPropertyID id,
                                            AudioUnitPropertyListenerProc proc);
    // [any host thread] Borrowed until the effect is destroyed.
    virtual void* GetProductStorage() = 0;

    // [construction] Called once by a product's constructor, after it has
    // set its channel counts: one NewKernel per output.
    void CreateKernels();

    // [any host thread] Conversions by the table row of index; 0.0 outside
    // the table.
    double DenormalizeParameter(VstInt32 index, float normalized) const noexcept;
    double NormalizeParameter(VstInt32 index, float plain) const noexcept;

    // [any host thread] The parameter table given at construction, borrowed
    // until the effect is destroyed.
    ParamTable Parameters() const noexcept { return params; }
    // [any host thread] Plain value of the current program; 0.0 outside the
    // table.
    float ParameterValue(VstInt32 index) {
        return ValidParam(index) ? CurrentProgram().GetValue(index) : 0.0f;
    }
    // [any host thread] The text getParameterDisplay shows while the
    // parameter holds `plain`, without storing anything: the same hooks
    // asked in the same order, the property asked for that value. text: at
    // least 24 bytes, borrowed until the call returns; "" outside the table.
    // May allocate, as the display does.
    void GetParameterDisplayOf(VstInt32 index, float plain, char* text);
    // [any host thread] The inverse of the display: the plain value whose
    // text a user reads. An Indexed parameter with value strings takes one
    // of its names (its position is the value); Boolean takes "On" or "Off";
    // every parameter takes a decimal number ('.' as the separator, spaces
    // around it ignored). The value must lie within the row's range. On
    // success stores it in *plain and answers true; otherwise leaves *plain
    // alone. May allocate (the value strings).
    bool ParameterFromText(VstInt32 index, const char* text, float* plain);
    // [any host thread] Puts a plain value into the current program without
    // the side effects of a user's change (nothing remembered, no editor
    // told): a restore of saved settings. Outside the table: nothing. A
    // product whose other state follows its values overrides it and calls
    // this one.
    virtual void RestoreParameter(VstInt32 index, float plain);

    // Borrowed until the next AddPropertyListener or RemovePropertyListener.
    const std::vector<PropertyListenerRecord>& PropertyListeners() const { return listeners; }
    std::size_t KernelCount() const { return kernels.size(); }

protected:
    static bool ValidParam(VstInt32 index) { return index >= 0 && index < kNumParams; }
    // [any host thread] setParameter's steps: the plain value of a normalised
    // one, stored in the current program and handed to an attached editor.
    // Answers that plain value (0.0 for an index outside the table, which
    // stores nothing), so that a product uses what this call stored instead
    // of reading the current program again: another thread may have
    // selected another program in between.
    float StoreParameter(VstInt32 index, float value);
    // [audio thread] [any host thread] The program at curProgram, which
    // always names an existing program; borrowed until the effect is
    // destroyed. Every program is a VtProgramBasic, so its value accesses
    // inline.
    VtProgramBasic& CurrentProgram() {
        return *programs[static_cast<std::size_t>(CurrentProgramIndex())];
    }
    VtProgram* Program(VstInt32 index) {
        return index >= 0 && index < kNumPrograms ? programs[static_cast<std::size_t>(index)].get()
                                                  : nullptr;
    }
    const ParamInfo& Row(VstInt32 index) const { return params[static_cast<std::size_t>(index)]; }

    // [audio thread] Kernel i on input i and output i, one shared silence
    // flag. A kernel
    // whose channel has no input writes silence to its output instead of
    // reading past the host's input array; an empty entry is skipped; a
    // negative frame count is treated as 0. A product whose kernels are all
    // of one final class names it, so the calls need no virtual dispatch.
    template <typename Kernel = AUKernelBase>
    void ProcessKernels(float** inputs, float** outputs, VstInt32 sampleFrames) {
        const std::uint32_t frames =
            sampleFrames > 0 ? static_cast<std::uint32_t>(sampleFrames) : 0u;
        const std::size_t numInputs =
            cEffect.numInputs > 0 ? static_cast<std::size_t>(cEffect.numInputs) : 0u;
        const std::size_t count = kernels.size();
        bool silence = false;
        for (std::size_t i = 0; i < count; ++i) {
            auto* kernel = static_cast<Kernel*>(kernels[i].get());
            if (!kernel) continue;
            if (i < numInputs) {
                kernel->Process(inputs[i], outputs[i], frames, 1, silence);
            } else if (frames > 0) {
                std::memset(outputs[i], 0, frames * sizeof(float));
            }
        }
    }

private:
    // The display of `value`; requested is the property's inValue (null:
    // the current value).
    void WriteParameterText(VstInt32 index, float value, const float* requested, char* text);
    void WriteDisplay(VstInt32 index, float value, char* text);

    ParamTable params;
    const char* vendor;  // borrowed until the effect is destroyed
    std::array<std::unique_ptr<VtProgramBasic>, kNumPrograms> programs;
    std::vector<std::unique_ptr<AUKernelBase>> kernels;  // fixed after CreateKernels
    std::vector<PropertyListenerRecord> listeners;
};
