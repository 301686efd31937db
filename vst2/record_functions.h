// The six C functions stored in the effect record. Each recovers the effect
// object from the record's object field and calls one virtual method; none
// lets an exception reach the host. Each runs on the host thread that calls
// it, tagged as the record field it fills.
#pragma once

#include "vst2/aeffect.h"

extern "C" {
// After the object has answered the close opcode, deletes it and the record
// with it. [any host thread]
VstIntPtr VSTCALLBACK dispatchEffectClass(AEffect* e, VstInt32 opcode, VstInt32 index,
                                          VstIntPtr value, void* ptr, float opt) noexcept;
// [any host thread]
float VSTCALLBACK getParameterClass(AEffect* e, VstInt32 index) noexcept;
// [any host thread]
void VSTCALLBACK setParameterClass(AEffect* e, VstInt32 index, float value) noexcept;
// [audio thread]
void VSTCALLBACK processClass(AEffect* e, float** inputs, float** outputs,
                              VstInt32 sampleFrames) noexcept;
// [audio thread]
void VSTCALLBACK processClassReplacing(AEffect* e, float** inputs, float** outputs,
                                       VstInt32 sampleFrames) noexcept;
// [audio thread]
void VSTCALLBACK processClassDoubleReplacing(AEffect* e, double** inputs, double** outputs,
                                             VstInt32 sampleFrames) noexcept;
}
