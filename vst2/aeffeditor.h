// The editor interface. The effect only calls it, from its dispatcher or
// from a parameter change; the editor object is the effect's own, deleted in
// its destructor. No effect of this system has one.
#pragma once

#include "vst2/aeffect.h"
#include "vst2/vst_records.h"

class AEffEditor {
public:
    virtual ~AEffEditor() = default;
    virtual bool getRect(ERect** rect) = 0;                      // fills *rect [any host thread]
    virtual bool open(void* parentWindow) = 0;                   // [any host thread]
    virtual void close() = 0;                                    // [any host thread]
    virtual void idle() = 0;                                     // [any host thread]
    virtual bool onKeyDown(VstKeyCode& keyCode) = 0;             // [any host thread]
    virtual bool onKeyUp(VstKeyCode& keyCode) = 0;               // [any host thread]
    virtual bool setKnobMode(VstInt32 mode) = 0;                 // [any host thread]
    virtual void setParameter(VstInt32 index, float value) = 0;  // [any host thread]
};
