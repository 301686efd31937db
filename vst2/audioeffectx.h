// The extended effect: opcodes 25..79, the host services of host opcodes
// 6..49, the extended flag setters and the speaker-arrangement helpers.
// Its virtual operations follow AudioEffect's in their fixed slot order.
// Thread and ownership tags: see vst2/aeffect.h. Every host service (a
// method whose default sends a host opcode) runs the host's callback on the
// caller's thread, blocks: until the host answers, and answers its stated
// default without a callback; a pointer it returns is the host's.
#pragma once

#include "vst2/audioeffect.h"
#include "vst2/vst_records.h"

class AudioEffectX : public AudioEffect {
public:
    // [construction]
    AudioEffectX(audioMasterCallback host, VstInt32 programs, VstInt32 params)
        : AudioEffect(host, programs, params) {}

    // Opcodes 25..79 here; every other opcode goes to AudioEffect's.
    // [any host thread]
    VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                         float opt) override;
    // Asks the host for events when the effect is a synth or takes MIDI.
    // [any host thread]
    void resume() override;

    virtual bool canParameterBeAutomated(VstInt32 /*index*/) { return true; }  // [any host thread]
    // [any host thread]
    virtual bool string2parameter(VstInt32 /*index*/, char* /*text*/) { return false; }
    // [any host thread]
    virtual bool getParameterProperties(VstInt32 /*index*/, VstParameterProperties* /*p*/) {
        return false;
    }
    virtual bool beginEdit(VstInt32 index);  // host service [any host thread]
    virtual bool endEdit(VstInt32 index);    // host service [any host thread]
    // Every framework effect replaces this; the base answers no name.
    // [any host thread]
    virtual bool getProgramNameIndexed(VstInt32 /*category*/, VstInt32 /*index*/, char* /*text*/) {
        return false;
    }
    virtual bool beginSetProgram() { return false; }  // [any host thread]
    virtual bool endSetProgram() { return false; }    // [any host thread]
    // [any host thread]
    virtual VstInt32 beginLoadBank(VstPatchChunkInfo* /*info*/) { return 0; }
    // [any host thread]
    virtual VstInt32 beginLoadProgram(VstPatchChunkInfo* /*info*/) { return 0; }
    virtual bool ioChanged();             // host service [any host thread]
    virtual double updateSampleRate();    // host service [any host thread]
    virtual VstInt32 updateBlockSize();   // host service [any host thread]
    virtual VstInt32 getInputLatency();   // host service [any host thread]
    virtual VstInt32 getOutputLatency();  // host service [any host thread]
    // [any host thread]
    virtual bool getInputProperties(VstInt32 /*index*/, VstPinProperties* /*p*/) { return false; }
    // [any host thread]
    virtual bool getOutputProperties(VstInt32 /*index*/, VstPinProperties* /*p*/) { return false; }
    // [any host thread]
    virtual bool setSpeakerArrangement(VstSpeakerArrangement* /*in*/,
                                       VstSpeakerArrangement* /*out*/) {
        return false;
    }
    // [any host thread]
    virtual bool getSpeakerArrangement(VstSpeakerArrangement** in, VstSpeakerArrangement** out);
    virtual bool setBypass(bool /*onOff*/) { return false; }  // [any host thread]
    // [any host thread]
    virtual bool setPanLaw(VstInt32 /*type*/, float /*value*/) { return false; }
    // [any host thread]
    virtual bool setProcessPrecision(VstInt32 /*precision*/) { return false; }
    virtual VstInt32 getNumMidiInputChannels() { return 0; }   // [any host thread]
    virtual VstInt32 getNumMidiOutputChannels() { return 0; }  // [any host thread]
    // Host service; the host's record, borrowed until the call into the
    // effect returns. [any host thread]
    virtual VstTimeInfo* getTimeInfo(VstInt32 filter);
    virtual VstInt32 getCurrentProcessLevel();  // host service [any host thread]
    virtual VstInt32 getAutomationState();      // host service [any host thread]
    // [any host thread]
    virtual VstInt32 processEvents(VstEvents* /*events*/) { return 0; }
    virtual VstInt32 startProcess() { return 0; }  // [any host thread]
    virtual VstInt32 stopProcess() { return 0; }   // [any host thread]
    // [audio thread]
    virtual bool processVariableIo(VstVariableIo* /*io*/) { return false; }
    // [any host thread]
    virtual VstInt32 setTotalSampleToProcess(VstInt32 value) { return value; }
    virtual bool getHostVendorString(char* text);   // host service [any host thread]
    virtual bool getHostProductString(char* text);  // host service [any host thread]
    virtual VstInt32 getHostVendorVersion();        // host service [any host thread]
    // Host service. [any host thread]
    virtual VstIntPtr hostVendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt);
    virtual VstInt32 canHostDo(char* text);  // host service, 1 or 0 [any host thread]
    virtual VstInt32 getHostLanguage();      // host service [any host thread]
    virtual void isSynth(bool state = true) { setFlag(effFlagsIsSynth, state); }  // [construction]
    // [construction]
    virtual void noTail(bool state = true) { setFlag(effFlagsNoSoundInStop, state); }
    virtual VstIntPtr getGetTailSize() { return 0; }  // [any host thread]
    // Host service; the host's, borrowed until the call into the effect
    // returns. [any host thread]
    virtual void* getDirectory();
    virtual bool getEffectName(char* /*name*/) { return false; }  // [any host thread]
    // Every framework effect replaces this; the base answers no vendor.
    // [any host thread]
    virtual bool getVendorString(char* /*text*/) { return false; }
    virtual bool getProductString(char* /*text*/) { return false; }  // [any host thread]
    virtual VstInt32 getVendorVersion() { return 0; }                // [any host thread]
    // [any host thread]
    virtual VstIntPtr vendorSpecific(VstInt32 /*index*/, VstIntPtr /*value*/, void* /*ptr*/,
                                     float /*opt*/) {
        return 0;
    }
    virtual VstInt32 canDo(char* /*text*/) { return 0; }      // [any host thread]
    virtual VstInt32 getVstVersion() { return kVstVersion; }  // [any host thread]
    // [any host thread]
    virtual VstInt32 getPlugCategory() {
        return (cEffect.flags & effFlagsIsSynth) ? kPlugCategSynth : kPlugCategUnknown;
    }
    // [any host thread]
    virtual VstInt32 getMidiProgramName(VstInt32 /*channel*/, MidiProgramName* /*name*/) {
        return 0;
    }
    // [any host thread]
    virtual VstInt32 getCurrentMidiProgram(VstInt32 /*channel*/, MidiProgramName* /*name*/) {
        return -1;
    }
    // [any host thread]
    virtual VstInt32 getMidiProgramCategory(VstInt32 /*channel*/, MidiProgramCategory* /*c*/) {
        return 0;
    }
    // [any host thread]
    virtual bool hasMidiProgramsChanged(VstInt32 /*channel*/) { return false; }
    // [any host thread]
    virtual bool getMidiKeyName(VstInt32 /*channel*/, MidiKeyName* /*keyName*/) { return false; }
    virtual bool updateDisplay();                              // host service [any host thread]
    virtual bool sizeWindow(VstInt32 width, VstInt32 height);  // host service [any host thread]
    virtual bool openFileSelector(VstFileSelect* selector);    // host service [any host thread]
    virtual bool closeFileSelector(VstFileSelect* selector);   // host service [any host thread]
    virtual VstInt32 getNextShellPlugin(char* /*name*/) { return 0; }  // [any host thread]

    // Speaker arrangements of 8 + 112 * n bytes, on the heap.
    // caller releases: the block, with deallocateArrangement. blocks: one
    // heap allocation. [any host thread]
    virtual bool allocateArrangement(VstSpeakerArrangement** arrangement, VstInt32 nbChannels);
    // blocks: one heap release. [any host thread]
    virtual bool deallocateArrangement(VstSpeakerArrangement** arrangement);
    // [any host thread]
    virtual bool copySpeaker(VstSpeakerProperties* to, VstSpeakerProperties* from);
    // caller releases: the new *to, with deallocateArrangement. blocks: one
    // heap allocation and one release. [any host thread]
    virtual bool matchArrangement(VstSpeakerArrangement** to, VstSpeakerArrangement* from);

    // Host service. [any host thread]
    virtual bool offlineRead(VstOfflineTask* offline, VstOfflineOption option,
                             bool readSource = true);
    // Host service. [any host thread]
    virtual bool offlineWrite(VstOfflineTask* offline, VstOfflineOption option);
    // Host service. [any host thread]
    virtual bool offlineStart(VstAudioFile* ptr, VstInt32 numAudioFiles, VstInt32 numNewAudioFiles);
    virtual VstInt32 offlineGetCurrentPass();      // host service, 1 or 0 [any host thread]
    virtual VstInt32 offlineGetCurrentMetaPass();  // host service, 1 or 0 [any host thread]
    // [any host thread]
    virtual bool offlineNotify(VstAudioFile* /*ptr*/, VstInt32 /*numAudioFiles*/, bool /*start*/) {
        return false;
    }
    // [any host thread]
    virtual bool offlinePrepare(VstOfflineTask* /*offline*/, VstInt32 /*count*/) { return false; }
    // [any host thread]
    virtual bool offlineRun(VstOfflineTask* /*offline*/, VstInt32 /*count*/) { return false; }
    virtual VstInt32 offlineGetNumPasses() { return 0; }      // [any host thread]
    virtual VstInt32 offlineGetNumMetaPasses() { return 0; }  // [any host thread]

    virtual void wantEvents(VstInt32 filter = 1);      // host service [any host thread]
    virtual VstInt32 tempoAt(VstInt32 pos);            // host service [any host thread]
    virtual VstInt32 getNumAutomatableParameters();    // host service [any host thread]
    virtual VstInt32 getParameterQuantization();       // host service [any host thread]
    virtual VstInt32 getNumCategories() { return 1; }  // [any host thread]
    // [any host thread]
    virtual bool copyProgram(VstInt32 /*destination*/) { return false; }
    virtual bool needIdle();  // host service [any host thread]
    // Host service; the host's record, borrowed until the call into the
    // effect returns. [any host thread]
    virtual AEffect* getPreviousPlug(VstInt32 input);
    // Host service; the host's record, borrowed until the call into the
    // effect returns. [any host thread]
    virtual AEffect* getNextPlug(VstInt32 output);
    // [any host thread]
    virtual void inputConnected(VstInt32 /*index*/, bool /*state*/) {}
    // [any host thread]
    virtual void outputConnected(VstInt32 /*index*/, bool /*state*/) {}
    virtual VstInt32 willProcessReplacing();  // host service [any host thread]
    // [construction]
    virtual void wantAsyncOperation(bool state = true) { setFlag(effFlagsExtIsAsync, state); }
    // [construction]
    virtual void hasExternalBuffer(bool state = true) { setFlag(effFlagsExtHasBuffer, state); }
    virtual VstInt32 reportCurrentPosition() { return 0; }        // [any host thread]
    virtual float* reportDestinationBuffer() { return nullptr; }  // [any host thread]
    virtual void setOutputSamplerate(float samplerate);           // host service [any host thread]
    // Host service; the host's arrangement, borrowed until the call into
    // the effect returns. [any host thread]
    virtual VstSpeakerArrangement* getInputSpeakerArrangement();
    // Host service; the host's arrangement, borrowed until the call into
    // the effect returns. [any host thread]
    virtual VstSpeakerArrangement* getOutputSpeakerArrangement();
    // Host service; the host's, borrowed until the call into the effect
    // returns. [any host thread]
    virtual void* openWindow(VstWindow* window);
    virtual bool closeWindow(VstWindow* window);  // host service [any host thread]
    // Stores both. [any host thread]
    virtual void setBlockSizeAndSampleRate(VstInt32 size, float rate);
    virtual bool getErrorText(char* /*text*/) { return false; }  // [any host thread]
    virtual void* getIcon() { return nullptr; }                  // [any host thread]
    // [any host thread]
    virtual bool setViewPosition(VstInt32 /*x*/, VstInt32 /*y*/) { return false; }
    virtual VstInt32 fxIdle() { return 0; }        // [any host thread]
    virtual bool keysRequired() { return false; }  // [any host thread]
    virtual bool getChunkFile(void* nativePath);   // host service [any host thread]
};
