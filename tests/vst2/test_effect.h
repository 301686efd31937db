// A small effect for testing the interface layer before any product
// exists: it counts the virtual calls that the dispatchers make and lets a
// test set the answers of the methods it replaces.
#pragma once

#include <string>
#include <vector>

#include "vst2/audioeffectx.h"

namespace testhost {

// TestEffect forwards the host to AudioEffectX with defaults of 4 programs and 2 parameters. The
// constructor raises liveCount and the destructor lowers it, so a test can check that every
// instance it caused to be created was also destroyed.
class TestEffect : public AudioEffectX {
public:
    explicit TestEffect(audioMasterCallback host, VstInt32 programs = 4, VstInt32 parameters = 2)
        : AudioEffectX(host, programs, parameters) {
        ++liveCount;
    }
    ~TestEffect() override { --liveCount; }

    // Each lifecycle override only appends its name to log, so a test can compare the exact order
    // of calls the dispatchers made.
    void open() override { log.push_back("open"); }
    void close() override {
        log.push_back("close");
        // closeCount is static, so it counts closes across all instances, including ones already
        // destroyed.
        ++closeCount;
    }
    void suspend() override { log.push_back("suspend"); }
    void resume() override {
        log.push_back("resume");
        // The base resume still runs after the entry is logged, so whatever AudioEffectX does on
        // resume is kept.
        AudioEffectX::resume();
    }
    void processReplacing(float** inputs, float** outputs, VstInt32 frames) override {
        log.push_back("processReplacing");
        // Only channels present on both sides are copied, up to the smaller of numOutputs and
        // numInputs; further outputs are left unwritten.
        for (VstInt32 c = 0; c < cEffect.numOutputs && c < cEffect.numInputs; ++c)
            for (VstInt32 i = 0; i < frames; ++i) outputs[c][i] = inputs[c][i];
    }
    void setParameter(VstInt32 index, float value) override {
        lastIndex = index;
        // index & 1 folds any index onto the two slots: 2 maps to slot 0 and 3 to slot 1.
        params[index & 1] = value;
    }
    float getParameter(VstInt32 index) override { return params[index & 1]; }
    float getVu() override { return vu; }
    // Neither chunk method touches the data. They record their arguments and return the fixed
    // values 77 and 78, so a test can see that the dispatcher passed them through.
    VstInt32 getChunk(void** data, bool isPreset) override {
        lastIsPreset = isPreset;
        lastPtr = data;
        return 77;
    }
    VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset) override {
        lastIsPreset = isPreset;
        lastPtr = data;
        lastValue = byteSize;
        return 78;
    }
    VstInt32 canDo(char* text) override {
        log.push_back(std::string("canDo:") + text);
        // The answer is whatever the test set in canDoAnswer, which is 0 by default.
        return canDoAnswer;
    }
    bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) override {
        lastCategory = category;
        lastIndex = index;
        // The text is set to empty and the call answers true, so only category and index are
        // recorded.
        text[0] = 0;
        return true;
    }
    void attachEditor(AEffEditor* e) { editor = e; }
    using AudioEffect::cEffect;
    using AudioEffect::curProgram;

    // static inline gives one counter per program; it is shared by all instances and keeps its
    // value from one test to the next.
    static inline int liveCount = 0;
    static inline int closeCount = 0;
    std::vector<std::string> log;
    float params[2] = {0.0f, 0.0f};
    float vu = 0.0f;
    VstInt32 canDoAnswer = 0;
    VstInt32 lastIndex = -1;
    VstInt32 lastCategory = -1;
    VstIntPtr lastValue = 0;
    void* lastPtr = nullptr;
    bool lastIsPreset = false;
};

}  // namespace testhost
