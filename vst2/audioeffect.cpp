// The base effect: setting up the record the host receives, the base
// dispatcher for opcodes 0..24, and the members it stores and reads back.
#include "vst2/audioeffect.h"

#include <atomic>
#include <cstring>

#include "vst2/record_functions.h"
#include "vst2/saturate.h"

AudioEffect::AudioEffect(audioMasterCallback audioMaster_, VstInt32 numPrograms_,
                         VstInt32 numParams_)
    : audioMaster(audioMaster_),
      editor(nullptr),
      sampleRate(44100.0f),
      blockSize(1024),
      numPrograms(numPrograms_),
      numParams(numParams_),
      curProgram(0) {
    // Zeroing first leaves every field not set below (flags, reserved fields, initialDelay,
    // qualities, user, future) at 0 before the host sees the record.
    std::memset(&cEffect, 0, sizeof(cEffect));
    cEffect.magic = kEffectMagic;
    // The host calls these plain functions; object, set below, is the record's link back to this
    // effect.
    cEffect.dispatcher = dispatchEffectClass;
    cEffect.process = processClass;
    cEffect.setParameter = setParameterClass;
    cEffect.getParameter = getParameterClass;
    cEffect.numPrograms = numPrograms_;
    cEffect.numParams = numParams_;
    cEffect.numInputs = 1;
    cEffect.numOutputs = 2;
    cEffect.ioRatio = 1.0f;
    cEffect.object = this;
    cEffect.uniqueID = FourCC('N', 'o', 'E', 'f');
    cEffect.version = 1;
    cEffect.processReplacing = processClassReplacing;
    cEffect.processDoubleReplacing = processClassDoubleReplacing;
    // A virtual call from a constructor runs this class's version, so the flag is set here and
    // derived constructors may clear it afterwards.
    canProcessReplacing(true);
}

// Deleting a null editor does nothing.
AudioEffect::~AudioEffect() { delete editor; }

VstIntPtr AudioEffect::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                  float opt) {
    switch (opcode) {
        case effOpen: open(); return 0;
        case effClose: close(); return 0;
        case effSetProgram:
            // A negative program number would select a program that does not
            // exist: it is ignored like one beyond the last.
            if (value >= 0 && value < numPrograms) setProgram(static_cast<VstInt32>(value));
            return 0;
        case effGetProgram: return getProgram();
        case effSetProgramName: setProgramName(static_cast<char*>(ptr)); return 0;
        case effGetProgramName: getProgramName(static_cast<char*>(ptr)); return 0;
        case effGetParamLabel: getParameterLabel(index, static_cast<char*>(ptr)); return 0;
        case effGetParamDisplay: getParameterDisplay(index, static_cast<char*>(ptr)); return 0;
        case effGetParamName: getParameterName(index, static_cast<char*>(ptr)); return 0;
        // The float VU is multiplied by 32767 in double precision and turned into the integer
        // answer by SaturatingTruncate.
        case effGetVu: return SaturatingTruncate(static_cast<double>(getVu()) * 32767.0);
        case effSetSampleRate: setSampleRate(opt); return 0;
        case effSetBlockSize: setBlockSize(static_cast<VstInt32>(value)); return 0;
        case effMainsChanged:
            // Zero turns the effect off through suspend; any other value, not only 1, turns it on
            // through resume.
            if (value == 0) {
                suspend();
            } else {
                resume();
            }
            return 0;
        // Answers 1 only when an editor exists and its call succeeds; with no editor every editor
        // opcode answers 0.
        case effEditGetRect: return editor && editor->getRect(static_cast<ERect**>(ptr)) ? 1 : 0;
        case effEditOpen: return editor && editor->open(ptr) ? 1 : 0;
        case effEditClose:
            if (editor) editor->close();
            return 0;
        case effEditIdle:
            if (editor) editor->idle();
            return 0;
        case effIdentify: return kEffectIdentify;
        // A nonzero index passes isPreset as true; the answer is the chunk's size in bytes.
        case effGetChunk: return getChunk(static_cast<void**>(ptr), index != 0);
        case effSetChunk: return setChunk(ptr, static_cast<VstInt32>(value), index != 0);
        default: return 0;  // including the editor opcodes that do nothing
    }
}

void AudioEffect::setSampleRate(float rate) {
    // Relaxed atomic stores here and below pair with the relaxed loads on the audio thread: the
    // value itself is never torn, but no other write is ordered with it.
    std::atomic_ref<float>(sampleRate).store(rate, std::memory_order_relaxed);
}

void AudioEffect::setBlockSize(VstInt32 size) {
    std::atomic_ref<VstInt32>(blockSize).store(size, std::memory_order_relaxed);
}

// Uses the same relaxed load as the audio thread, so a virtual caller and the hot path read the
// value alike.
float AudioEffect::getSampleRate() { return CurrentSampleRate(); }

VstInt32 AudioEffect::getBlockSize() {
    return std::atomic_ref<VstInt32>(blockSize).load(std::memory_order_relaxed);
}

VstInt32 AudioEffect::getProgram() { return CurrentProgramIndex(); }

void AudioEffect::setProgram(VstInt32 program) {
    std::atomic_ref<VstInt32>(curProgram).store(program, std::memory_order_relaxed);
}

void AudioEffect::setInitialDelay(VstInt32 delay) { StoreInitialDelay(delay); }
