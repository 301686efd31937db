/*
 * Bridges the host's C callbacks to the AudioEffect object. Each function takes the object from
 * the record's object field and forwards the call to one virtual method. Exceptions are caught so
 * that none reaches the host: a caught exception makes the dispatcher answer 0 and getParameter
 * answer 0.0f. Close is handled apart from the rest: the object answers it and is then deleted, so
 * no later call may use the record.
 */
#include "vst2/record_functions.h"

#include "vst2/audioeffect.h"

namespace {

// The cast checks nothing, so the object field must hold an AudioEffect.
AudioEffect* From(AEffect* e) noexcept { return static_cast<AudioEffect*>(e->object); }

}  // namespace

extern "C" {

VstIntPtr VSTCALLBACK dispatchEffectClass(AEffect* e, VstInt32 opcode, VstInt32 index,
                                          VstIntPtr value, void* ptr, float opt) noexcept {
    AudioEffect* effect = From(e);
    if (opcode == effClose) {
        // The object answers close, then goes: the record is gone with it.
        try {
            effect->dispatcher(opcode, index, value, ptr, opt);
        } catch (...) {
        }
        // Runs even when the close call threw. After this line e and the record are gone.
        delete effect;
        // Close answers 1 whatever the object returned.
        return 1;
    }
    try {
        return effect->dispatcher(opcode, index, value, ptr, opt);
    } catch (...) {
        return 0;
    }
}

float VSTCALLBACK getParameterClass(AEffect* e, VstInt32 index) noexcept {
    try {
        return From(e)->getParameter(index);
    } catch (...) {
        // A throwing getter reads as 0.0f to the host.
        return 0.0f;
    }
}

void VSTCALLBACK setParameterClass(AEffect* e, VstInt32 index, float value) noexcept {
    try {
        From(e)->setParameter(index, value);
    } catch (...) {
    }
}

void VSTCALLBACK processClass(AEffect* e, float** inputs, float** outputs,
                              VstInt32 sampleFrames) noexcept {
    try {
        From(e)->process(inputs, outputs, sampleFrames);
    } catch (...) {
    }
}

void VSTCALLBACK processClassReplacing(AEffect* e, float** inputs, float** outputs,
                                       VstInt32 sampleFrames) noexcept {
    try {
        From(e)->processReplacing(inputs, outputs, sampleFrames);
    } catch (...) {
    }
}

void VSTCALLBACK processClassDoubleReplacing(AEffect* e, double** inputs, double** outputs,
                                             VstInt32 sampleFrames) noexcept {
    try {
        From(e)->processDoubleReplacing(inputs, outputs, sampleFrames);
    } catch (...) {
    }
}

}  // extern "C"
