// The host services of AudioEffect and AudioEffectX: the calls an effect
// makes into the host through its callback. Each one is a single askHost or
// tellHost with its opcode, its arguments and the answer it gives without a
// callback; the few that read the answer other than as yes/no or as it is
// name their reading below.
#include "vst2/audioeffectx.h"

namespace {

// getMasterVersion: a host that answers 0 has not said; read it as 1.
VstInt32 VersionOrOne(VstIntPtr answer) noexcept {
    return answer == 0 ? 1 : static_cast<VstInt32>(answer);
}

// The pin opcode: the host answers 0 for a connected pin.
bool AnswerIsZero(VstIntPtr answer) noexcept { return answer == 0; }

// Yes/no as a number, for the services that answer 1 or 0.
VstInt32 OneIfYes(VstIntPtr answer) noexcept { return answer != 0 ? 1 : 0; }

}  // namespace

// ---- AudioEffect ----

void AudioEffect::setParameterAutomated(VstInt32 index, float value) {
    setParameter(index, value);
    tellHost(audioMasterAutomate, index, 0, nullptr, value);
}

VstInt32 AudioEffect::getMasterVersion() {
    return askHost<VstInt32, VersionOrOne>(1, audioMasterVersion);
}

VstInt32 AudioEffect::getCurrentUniqueId() { return askHost<VstInt32>(0, audioMasterCurrentId); }

void AudioEffect::masterIdle() { tellHost(audioMasterIdle); }

bool AudioEffect::isInputConnected(VstInt32 input) {
    return askHost<bool, AnswerIsZero>(true, audioMasterPinConnected, input, 0);
}

bool AudioEffect::isOutputConnected(VstInt32 output) {
    return askHost<bool, AnswerIsZero>(true, audioMasterPinConnected, output, 1);
}

// ---- AudioEffectX ----

void AudioEffectX::resume() {
    if (cEffect.flags & effFlagsIsSynth) {
        wantEvents(1);
        return;
    }
    // canDo takes a writable text: hand it a copy of its own, never the literal.
    char query[] = "receiveVstMidiEvent";
    if (canDo(query) == 1) wantEvents(1);
}

bool AudioEffectX::beginEdit(VstInt32 index) { return askHost(false, audioMasterBeginEdit, index); }

bool AudioEffectX::endEdit(VstInt32 index) { return askHost(false, audioMasterEndEdit, index); }

bool AudioEffectX::ioChanged() { return askHost(false, audioMasterIOChanged); }

// Only a positive answer is a rate; without a callback (0) the rate stays.
double AudioEffectX::updateSampleRate() {
    const VstIntPtr rate = askHost<VstIntPtr>(0, audioMasterGetSampleRate);
    if (rate > 0) AudioEffect::setSampleRate(static_cast<float>(rate));
    return getSampleRate();
}

// Only a positive answer is a size; without a callback (0) the size stays.
VstInt32 AudioEffectX::updateBlockSize() {
    const VstIntPtr size = askHost<VstIntPtr>(0, audioMasterGetBlockSize);
    if (size > 0) AudioEffect::setBlockSize(static_cast<VstInt32>(size));
    return getBlockSize();
}

VstInt32 AudioEffectX::getInputLatency() {
    return askHost<VstInt32>(0, audioMasterGetInputLatency);
}

VstInt32 AudioEffectX::getOutputLatency() {
    return askHost<VstInt32>(0, audioMasterGetOutputLatency);
}

VstTimeInfo* AudioEffectX::getTimeInfo(VstInt32 filter) {
    return askHost<VstTimeInfo*>(nullptr, audioMasterGetTime, 0, filter);
}

VstInt32 AudioEffectX::getCurrentProcessLevel() {
    return askHost<VstInt32>(0, audioMasterGetCurrentProcessLevel);
}

VstInt32 AudioEffectX::getAutomationState() {
    return askHost<VstInt32>(0, audioMasterGetAutomationState);
}

bool AudioEffectX::getHostVendorString(char* text) {
    return askHost(false, audioMasterGetVendorString, 0, 0, text);
}

bool AudioEffectX::getHostProductString(char* text) {
    return askHost(false, audioMasterGetProductString, 0, 0, text);
}

VstInt32 AudioEffectX::getHostVendorVersion() {
    return askHost<VstInt32>(0, audioMasterGetVendorVersion);
}

VstIntPtr AudioEffectX::hostVendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    return askHost<VstIntPtr>(0, audioMasterVendorSpecific, index, value, ptr, opt);
}

VstInt32 AudioEffectX::canHostDo(char* text) {
    return askHost<VstInt32, OneIfYes>(0, audioMasterCanDo, 0, 0, text);
}

VstInt32 AudioEffectX::getHostLanguage() { return askHost<VstInt32>(0, audioMasterGetLanguage); }

void* AudioEffectX::getDirectory() { return askHost<void*>(nullptr, audioMasterGetDirectory); }

bool AudioEffectX::updateDisplay() { return askHost(false, audioMasterUpdateDisplay); }

bool AudioEffectX::sizeWindow(VstInt32 width, VstInt32 height) {
    return askHost(false, audioMasterSizeWindow, width, height);
}

// A null selector is refused before anything is sent.
bool AudioEffectX::openFileSelector(VstFileSelect* selector) {
    return selector && askHost(false, audioMasterOpenFileSelector, 0, 0, selector);
}

bool AudioEffectX::closeFileSelector(VstFileSelect* selector) {
    return selector && askHost(false, audioMasterCloseFileSelector, 0, 0, selector);
}

bool AudioEffectX::offlineRead(VstOfflineTask* offline, VstOfflineOption option, bool readSource) {
    return askHost(false, audioMasterOfflineRead, readSource ? 1 : 0, option, offline);
}

bool AudioEffectX::offlineWrite(VstOfflineTask* offline, VstOfflineOption option) {
    return askHost(false, audioMasterOfflineWrite, 0, option, offline);
}

bool AudioEffectX::offlineStart(VstAudioFile* audioFiles, VstInt32 numAudioFiles,
                                VstInt32 numNewAudioFiles) {
    return askHost(false, audioMasterOfflineStart, numNewAudioFiles, numAudioFiles, audioFiles);
}

VstInt32 AudioEffectX::offlineGetCurrentPass() {
    return askHost<VstInt32, OneIfYes>(0, audioMasterOfflineGetCurrentPass);
}

VstInt32 AudioEffectX::offlineGetCurrentMetaPass() {
    return askHost<VstInt32, OneIfYes>(0, audioMasterOfflineGetCurrentMetaPass);
}

void AudioEffectX::wantEvents(VstInt32 filter) { tellHost(audioMasterWantMidi, 0, filter); }

VstInt32 AudioEffectX::tempoAt(VstInt32 pos) {
    return askHost<VstInt32>(0, audioMasterTempoAt, 0, pos);
}

VstInt32 AudioEffectX::getNumAutomatableParameters() {
    return askHost<VstInt32>(0, audioMasterGetNumAutomatableParameters);
}

VstInt32 AudioEffectX::getParameterQuantization() {
    return askHost<VstInt32>(0, audioMasterGetParameterQuantization);
}

bool AudioEffectX::needIdle() { return askHost(false, audioMasterNeedIdle); }

// The argument is not sent: the host knows the effect's neighbours itself.
AEffect* AudioEffectX::getPreviousPlug(VstInt32 /*input*/) {
    return askHost<AEffect*>(nullptr, audioMasterGetPreviousPlug);
}

AEffect* AudioEffectX::getNextPlug(VstInt32 /*output*/) {
    return askHost<AEffect*>(nullptr, audioMasterGetNextPlug);
}

VstInt32 AudioEffectX::willProcessReplacing() {
    return askHost<VstInt32>(0, audioMasterWillReplaceOrAccumulate);
}

void AudioEffectX::setOutputSamplerate(float samplerate) {
    tellHost(audioMasterSetOutputSampleRate, 0, 0, nullptr, samplerate);
}

VstSpeakerArrangement* AudioEffectX::getInputSpeakerArrangement() {
    return askHost<VstSpeakerArrangement*>(nullptr, audioMasterGetInputSpeakerArrangement);
}

VstSpeakerArrangement* AudioEffectX::getOutputSpeakerArrangement() {
    return askHost<VstSpeakerArrangement*>(nullptr, audioMasterGetOutputSpeakerArrangement);
}

void* AudioEffectX::openWindow(VstWindow* window) {
    return askHost<void*>(nullptr, audioMasterOpenWindow, 0, 0, window);
}

bool AudioEffectX::closeWindow(VstWindow* window) {
    return askHost(false, audioMasterCloseWindow, 0, 0, window);
}

// A null path is refused before anything is sent.
bool AudioEffectX::getChunkFile(void* nativePath) {
    return nativePath && askHost(false, audioMasterGetChunkFile, 0, 0, nativePath);
}
