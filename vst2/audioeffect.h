// The root of every effect: owns the record handed to the host, turns
// dispatcher opcodes 0..24 into virtual calls, sends a few host services,
// keeps the record's fields behind setters and renders numbers as text.
//
// The virtual operations are declared in their fixed slot order; derived
// classes keep it and append their own. Thread and ownership tags: see
// vst2/aeffect.h.
#pragma once

#include <atomic>
#include <type_traits>

#include "vst2/aeffect.h"
#include "vst2/aeffeditor.h"

class AudioEffect {
public:
    // Fills the record; derived constructors run after. [construction]
    AudioEffect(audioMasterCallback host, VstInt32 programs, VstInt32 params);
    // Deletes the editor, if any. Runs from the close opcode. [any host thread]
    virtual ~AudioEffect();

    AudioEffect(const AudioEffect&) = delete;
    AudioEffect& operator=(const AudioEffect&) = delete;

    // Opcodes 0..24; any other opcode answers 0. [any host thread]
    virtual VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                 float opt);
    virtual void open() {}                          // [any host thread]
    virtual void close() {}                         // [any host thread]
    virtual void suspend() {}                       // [any host thread]
    virtual void resume() {}                        // [any host thread]
    virtual void setSampleRate(float sampleRate);   // Hz [any host thread]
    virtual void setBlockSize(VstInt32 blockSize);  // largest frames per call [any host thread]

    // Host may hand the same buffer as input and output, and a block of zero
    // frames. [audio thread]
    virtual void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) = 0;
    // [audio thread]
    virtual void processDoubleReplacing(double** /*inputs*/, double** /*outputs*/,
                                        VstInt32 /*sampleFrames*/) {}

    // Normalised values, 0..1.
    virtual void setParameter(VstInt32 /*index*/, float /*value*/) {}  // [any host thread]
    virtual float getParameter(VstInt32 /*index*/) { return 0.0f; }    // [any host thread]
    // setParameter, then tells the host through its callback. [any host thread]
    virtual void setParameterAutomated(VstInt32 index, float value);

    virtual VstInt32 getProgram();              // [any host thread]
    virtual void setProgram(VstInt32 program);  // stores curProgram, unchecked [any host thread]
    virtual void setProgramName(char* /*name*/) {}            // [any host thread]
    virtual void getProgramName(char* name) { name[0] = 0; }  // [any host thread]

    // Text buffers are the host's, borrowed until the call returns; each
    // gets a NUL-terminated text.
    // [any host thread]
    virtual void getParameterLabel(VstInt32 /*index*/, char* label) { label[0] = 0; }
    // [any host thread]
    virtual void getParameterDisplay(VstInt32 /*index*/, char* text) { text[0] = 0; }
    // [any host thread]
    virtual void getParameterName(VstInt32 /*index*/, char* text) { text[0] = 0; }

    // [any host thread] *data borrowed until the next getChunk or the close
    // opcode; answers its size in bytes.
    virtual VstInt32 getChunk(void** /*data*/, bool /*isPreset*/ = false) { return 0; }
    // [any host thread]
    virtual VstInt32 setChunk(void* /*data*/, VstInt32 /*byteSize*/, bool /*isPreset*/ = false) {
        return 0;
    }

    // Record setters, here and below: the host reads the record once the
    // entry point has returned and is not told of a later change.
    virtual void setUniqueID(VstInt32 iD) { cEffect.uniqueID = iD; }            // [construction]
    virtual void setNumInputs(VstInt32 inputs) { cEffect.numInputs = inputs; }  // [construction]
    // [construction]
    virtual void setNumOutputs(VstInt32 outputs) { cEffect.numOutputs = outputs; }

    // [construction]
    virtual void canProcessReplacing(bool state = true) { setFlag(effFlagsCanReplacing, state); }
    // [construction]
    virtual void canDoubleReplacing(bool state = true) {
        setFlag(effFlagsCanDoubleReplacing, state);
    }
    // [construction]
    virtual void programsAreChunks(bool state = true) { setFlag(effFlagsProgramChunks, state); }
    // Samples. Only stores the record field: the host is not told. A relaxed
    // atomic store: callers on any host thread, the audio thread included,
    // may write it while the host reads it. [any host thread]
    virtual void setInitialDelay(VstInt32 delay);

    // The effect's own, borrowed until the close opcode. [any host thread]
    virtual AEffEditor* getEditor() { return editor; }
    // The effect's own, borrowed until the close opcode. [any host thread]
    virtual AEffect* getAeffect() { return &cEffect; }
    virtual float getSampleRate();    // [any host thread]
    virtual VstInt32 getBlockSize();  // [any host thread]

    // Host services: each sends through the host's callback on the caller's
    // thread (blocks: until the host answers) and answers its default
    // without a callback.
    virtual VstInt32 getMasterVersion();              // [any host thread]
    virtual VstInt32 getCurrentUniqueId();            // [any host thread]
    virtual void masterIdle();                        // [any host thread]
    virtual bool isInputConnected(VstInt32 input);    // [any host thread]
    virtual bool isOutputConnected(VstInt32 output);  // [any host thread]

    // Text conversions. text holds maxLen + 1 bytes, borrowed until the call
    // returns; nothing is written past text[maxLen], and every byte after the
    // text up to it is NUL.
    virtual void dB2string(float value, char* text, VstInt32 maxLen);      // [any host thread]
    virtual void Hz2string(float samples, char* text, VstInt32 maxLen);    // [any host thread]
    virtual void ms2string(float samples, char* text, VstInt32 maxLen);    // [any host thread]
    virtual void float2string(float value, char* text, VstInt32 maxLen);   // [any host thread]
    virtual void int2string(VstInt32 value, char* text, VstInt32 maxLen);  // [any host thread]

    // Accumulating process. [audio thread]
    virtual void process(float** /*inputs*/, float** /*outputs*/, VstInt32 /*sampleFrames*/) {}
    virtual float getVu() { return 0.0f; }                                    // [any host thread]
    virtual void hasVu(bool state = true) { setFlag(effFlagsHasVu, state); }  // [construction]
    virtual void hasClip(bool state = true) { setFlag(effFlagsHasClip, state); }  // [construction]
    virtual void canMono(bool state = true) { setFlag(effFlagsCanMono, state); }  // [construction]
    // [construction]
    virtual void setRealtimeQualities(VstInt32 qualities) { cEffect.realQualities = qualities; }
    // [construction]
    virtual void setOfflineQualities(VstInt32 qualities) { cEffect.offQualities = qualities; }

protected:
    void setFlag(VstInt32 bit, bool state) noexcept {
        cEffect.flags = state ? (cEffect.flags | bit) : (cEffect.flags & ~bit);
    }
    // Non-virtual relaxed-atomic accessors, cheap enough for the audio
    // thread's hot path; the virtual methods above go through them.
    // [any host thread]
    VstInt32 CurrentProgramIndex() const noexcept {
        return std::atomic_ref<const VstInt32>(curProgram).load(std::memory_order_relaxed);
    }
    float CurrentSampleRate() const noexcept {
        return std::atomic_ref<const float>(sampleRate).load(std::memory_order_relaxed);
    }
    void StoreInitialDelay(VstInt32 delay) noexcept {
        std::atomic_ref<VstInt32>(cEffect.initialDelay).store(delay, std::memory_order_relaxed);
    }

    // The host's answer as a host service reads it by default: a bool is
    // yes/no (any answer but 0 is yes); a number or a pointer is taken as it
    // is.
    template <class Answer>
    static Answer HostAnswer(VstIntPtr answer) noexcept {
        if constexpr (std::is_same_v<Answer, bool>) {
            return answer != 0;
        } else if constexpr (std::is_pointer_v<Answer>) {
            return reinterpret_cast<Answer>(answer);
        } else {
            return static_cast<Answer>(answer);
        }
    }

    // The one rule of every host service: with a callback, send opcode and
    // its arguments from this effect's record and read the answer with Read;
    // without one, send nothing and answer withoutHost. Arguments the opcode
    // does not use go as 0, null and 0.0. Runs the callback on the caller's
    // thread. [any host thread] blocks: until the host answers
    template <class Answer, Answer (*Read)(VstIntPtr) noexcept = HostAnswer<Answer>>
    Answer askHost(Answer withoutHost, VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0,
                   void* ptr = nullptr, float opt = 0.0f) {
        return audioMaster ? Read(audioMaster(&cEffect, opcode, index, value, ptr, opt))
                           : withoutHost;
    }
    // The same for a host service that drops the answer: without a callback
    // nothing is sent. [any host thread] blocks: until the host answers
    void tellHost(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                  float opt = 0.0f) {
        if (audioMaster) audioMaster(&cEffect, opcode, index, value, ptr, opt);
    }

    // sampleRate, blockSize and curProgram are written from [any host
    // thread] and read on the [audio thread]: accessed through relaxed
    // atomics by the methods above.
    audioMasterCallback audioMaster;
    AEffEditor* editor;  // the effect's own: the destructor deletes it
    float sampleRate;
    VstInt32 blockSize;
    VstInt32 numPrograms;
    VstInt32 numParams;
    VstInt32 curProgram;
    AEffect cEffect;
};

// Supplied by the product: a fully constructed effect, or null when none
// could be made. Must not throw. [construction] caller releases: the entry
// point hands the record on to the host, whose close opcode deletes the
// effect (dispatchEffectClass).
AudioEffect* createEffectInstance(audioMasterCallback audioMaster) noexcept;
