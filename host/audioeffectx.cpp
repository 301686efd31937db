/*
 * Extends the base effect's dispatcher with the extended opcodes. Each host call's index, value,
 * ptr and opt are turned into a typed virtual call, and its answer into the host's integer;
 * opcodes not handled here go on to AudioEffect::dispatcher. The host-service wrappers work the
 * other way: each sends one audioMaster opcode through callHost when a host callback exists, and
 * answers zero, false or null when it does not. Speaker arrangements are variable-length blocks
 * taken with calloc and given back with free, and matchArrangement builds its copy with the other
 * two arrangement helpers.
 */
#include "host/audioeffectx.h"

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Turns a boolean answer into the 1 or 0 integer that the dispatcher returns to the host.
VstIntPtr Bool(bool b) noexcept { return b ? 1 : 0; }

// The low byte of a float, truncated toward zero; NaN and values beyond
// the 32-bit range give 0 rather than an undefined conversion.
unsigned char LowByteOf(float opt) noexcept {
    const double v = opt;
    // Written as a negated range test so that NaN also lands here, because every comparison with
    // NaN is false. For example, 300.7 truncates to 300, and 300 & 0xFF is 44; -1.5 truncates to
    // -1, whose low byte is 255.
    if (!(v > -2147483648.0 && v < 2147483648.0)) return 0;
    return static_cast<unsigned char>(static_cast<VstInt32>(v) & 0xFF);
}

}  // namespace

VstIntPtr AudioEffectX::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                   float opt) {
    // Only the opcodes that exchange a text read this view of ptr; every other case casts ptr to
    // its own type.
    auto* text = static_cast<char*>(ptr);
    switch (opcode) {
        // The processEvents answer goes back to the host as it is, not squeezed to 1 or 0 by Bool.
        case effProcessEvents: return processEvents(static_cast<VstEvents*>(ptr));
        case effCanBeAutomated: return Bool(canParameterBeAutomated(index));
        case effString2Parameter: return Bool(string2parameter(index, text));
        case effGetNumProgramCategories: return getNumCategories();
        case effGetProgramNameIndexed:
            // value is passed as the first argument and index as the second, the reverse of how
            // most cases here pass them.
            return Bool(getProgramNameIndexed(static_cast<VstInt32>(value), index, text));
        case effCopyProgram: return Bool(copyProgram(index));
        // Always answers 1, whatever the override does; any nonzero value counts as connected.
        case effConnectInput: inputConnected(index, value != 0); return 1;
        case effConnectOutput: outputConnected(index, value != 0); return 1;
        case effGetInputProperties:
            return Bool(getInputProperties(index, static_cast<VstPinProperties*>(ptr)));
        case effGetOutputProperties:
            return Bool(getOutputProperties(index, static_cast<VstPinProperties*>(ptr)));
        case effGetPlugCategory: return getPlugCategory();
        case effGetCurrentPosition: return reportCurrentPosition();
        case effGetDestinationBuffer:
            return reinterpret_cast<VstIntPtr>(reportDestinationBuffer());
        case effOfflineNotify:
            return Bool(offlineNotify(static_cast<VstAudioFile*>(ptr),
                                      static_cast<VstInt32>(value), index != 0));
        case effOfflinePrepare:
            return Bool(
                offlinePrepare(static_cast<VstOfflineTask*>(ptr), static_cast<VstInt32>(value)));
        case effOfflineRun:
            return Bool(
                offlineRun(static_cast<VstOfflineTask*>(ptr), static_cast<VstInt32>(value)));
        case effProcessVarIo: return Bool(processVariableIo(static_cast<VstVariableIo*>(ptr)));
        case effSetSpeakerArrangement:
            // Here the host carries a pointer in the integer value: value holds the first
            // arrangement and ptr the second.
            return Bool(setSpeakerArrangement(reinterpret_cast<VstSpeakerArrangement*>(value),
                                              static_cast<VstSpeakerArrangement*>(ptr)));
        case effSetBlockSizeAndSampleRate:
            // opt carries the sample rate as a float, and value carries the block size; the answer
            // is always 1.
            setBlockSizeAndSampleRate(static_cast<VstInt32>(value), opt);
            return 1;
        case effSetBypass: return Bool(setBypass(value != 0));
        case effGetEffectName: return Bool(getEffectName(text));
        case effGetErrorText: return Bool(getErrorText(text));
        case effGetVendorString: return Bool(getVendorString(text));
        case effGetProductString: return Bool(getProductString(text));
        case effGetVendorVersion: return getVendorVersion();
        case effVendorSpecific: return vendorSpecific(index, value, ptr, opt);
        case effCanDo: return canDo(text);
        case effGetTailSize: return getGetTailSize();
        case effIdle: return fxIdle();
        case effGetIcon: return reinterpret_cast<VstIntPtr>(getIcon());
        case effSetViewPosition:
            return Bool(setViewPosition(index, static_cast<VstInt32>(value)));
        case effGetParameterProperties:
            return Bool(getParameterProperties(index, static_cast<VstParameterProperties*>(ptr)));
        // The answer is inverted: 0 when keysRequired is true, and 1 when it is false.
        case effKeysRequired: return keysRequired() ? 0 : 1;
        case effGetVstVersion: return getVstVersion();
        case effEditKeyDown:
        case effEditKeyUp: {
            // Without an editor, key events are refused with 0 and no key record is built.
            if (!editor) return 0;
            VstKeyCode key{};
            key.character = index;
            key.virt = static_cast<unsigned char>(value & 0xFF);
            // The modifier is the low byte of opt as truncated by LowByteOf, so opt 1.0 gives
            // modifier 1 and a NaN gives 0.
            key.modifier = LowByteOf(opt);
            return Bool(opcode == effEditKeyDown ? editor->onKeyDown(key) : editor->onKeyUp(key));
        }
        case effSetEditKnobMode:
            return editor ? Bool(editor->setKnobMode(static_cast<VstInt32>(value))) : 0;
        case effGetMidiProgramName:
            // The three MIDI program queries return their integer answers unchanged; only the
            // change and key-name queries are reduced to 1 or 0.
            return getMidiProgramName(index, static_cast<MidiProgramName*>(ptr));
        case effGetCurrentMidiProgram:
            return getCurrentMidiProgram(index, static_cast<MidiProgramName*>(ptr));
        case effGetMidiProgramCategory:
            return getMidiProgramCategory(index, static_cast<MidiProgramCategory*>(ptr));
        case effHasMidiProgramsChanged: return Bool(hasMidiProgramsChanged(index));
        case effGetMidiKeyName:
            return Bool(getMidiKeyName(index, static_cast<MidiKeyName*>(ptr)));
        case effBeginSetProgram: return Bool(beginSetProgram());
        case effEndSetProgram: return Bool(endSetProgram());
        case effGetSpeakerArrangement:
            // Both value and ptr are read as pointers to arrangement pointers, which the override
            // fills in.
            return Bool(getSpeakerArrangement(reinterpret_cast<VstSpeakerArrangement**>(value),
                                              static_cast<VstSpeakerArrangement**>(ptr)));
        case effShellGetNextPlugin: return getNextShellPlugin(text);
        case effStartProcess: return startProcess();
        case effStopProcess: return stopProcess();
        case effSetTotalSampleToProcess:
            return setTotalSampleToProcess(static_cast<VstInt32>(value));
        case effSetPanLaw: return Bool(setPanLaw(static_cast<VstInt32>(value), opt));
        case effBeginLoadBank: return beginLoadBank(static_cast<VstPatchChunkInfo*>(ptr));
        case effBeginLoadProgram: return beginLoadProgram(static_cast<VstPatchChunkInfo*>(ptr));
        case effSetProcessPrecision:
            return Bool(setProcessPrecision(static_cast<VstInt32>(value)));
        case effGetNumMidiInputChannels: return getNumMidiInputChannels();
        case effGetNumMidiOutputChannels: return getNumMidiOutputChannels();
        // Any opcode not listed above, including the base set, is answered by the base class.
        default: return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
    }
}

void AudioEffectX::resume() {
    // A synth asks for events every time it resumes, without consulting canDo.
    if (cEffect.flags & effFlagsIsSynth) {
        wantEvents(1);
        return;
    }
    // canDo takes a writable text: hand it a copy of its own, never the literal.
    char query[] = "receiveVstMidiEvent";
    // Only an exact answer of 1 turns events on; 0 or -1 leaves them off.
    if (canDo(query) == 1) wantEvents(1);
}

// ---- Host services ----

bool AudioEffectX::beginEdit(VstInt32 index) {
    // The host-service wrappers guard on audioMaster first, so with no host callback they answer
    // false, 0 or null and never call the host.
    return audioMaster && callHost(audioMasterBeginEdit, index) != 0;
}

bool AudioEffectX::endEdit(VstInt32 index) {
    return audioMaster && callHost(audioMasterEndEdit, index) != 0;
}

bool AudioEffectX::ioChanged() { return audioMaster && callHost(audioMasterIOChanged) != 0; }

double AudioEffectX::updateSampleRate() {
    if (audioMaster) {
        const VstIntPtr rate = callHost(audioMasterGetSampleRate);
        // Only a positive answer is taken. The host's answer comes back as an integer, so 44100
        // becomes 44100.0f and any fraction is lost. An answer of 0 or below keeps the stored
        // rate, which is then returned.
        if (rate > 0) AudioEffect::setSampleRate(static_cast<float>(rate));
    }
    return getSampleRate();
}

VstInt32 AudioEffectX::updateBlockSize() {
    if (audioMaster) {
        const VstIntPtr size = callHost(audioMasterGetBlockSize);
        // As with the sample rate: a host answer of 0 or below leaves the stored block size in
        // place, and that stored size is returned.
        if (size > 0) AudioEffect::setBlockSize(static_cast<VstInt32>(size));
    }
    return getBlockSize();
}

VstInt32 AudioEffectX::getInputLatency() {
    return audioMaster ? static_cast<VstInt32>(callHost(audioMasterGetInputLatency)) : 0;
}

VstInt32 AudioEffectX::getOutputLatency() {
    return audioMaster ? static_cast<VstInt32>(callHost(audioMasterGetOutputLatency)) : 0;
}

bool AudioEffectX::getSpeakerArrangement(VstSpeakerArrangement** in,
                                         VstSpeakerArrangement** out) {
    // This version has no arrangement to offer. It nulls both outputs so that callers never read
    // stale pointers, and answers false.
    if (in) *in = nullptr;
    if (out) *out = nullptr;
    return false;
}

VstTimeInfo* AudioEffectX::getTimeInfo(VstInt32 filter) {
    // The filter travels in value, and the host's pointer comes back inside the integer answer.
    return audioMaster
               ? reinterpret_cast<VstTimeInfo*>(callHost(audioMasterGetTime, 0, filter))
               : nullptr;
}

VstInt32 AudioEffectX::getCurrentProcessLevel() {
    return audioMaster ? static_cast<VstInt32>(callHost(audioMasterGetCurrentProcessLevel)) : 0;
}

VstInt32 AudioEffectX::getAutomationState() {
    return audioMaster ? static_cast<VstInt32>(callHost(audioMasterGetAutomationState)) : 0;
}

bool AudioEffectX::getHostVendorString(char* text) {
    return audioMaster && callHost(audioMasterGetVendorString, 0, 0, text) != 0;
}

bool AudioEffectX::getHostProductString(char* text) {
    return audioMaster && callHost(audioMasterGetProductString, 0, 0, text) != 0;
}

VstInt32 AudioEffectX::getHostVendorVersion() {
    return audioMaster ? static_cast<VstInt32>(callHost(audioMasterGetVendorVersion)) : 0;
}

VstIntPtr AudioEffectX::hostVendorSpecific(VstInt32 index, VstIntPtr value, void* ptr,
                                           float opt) {
    return audioMaster ? callHost(audioMasterVendorSpecific, index, value, ptr, opt) : 0;
}

VstInt32 AudioEffectX::canHostDo(char* text) {
    // Any nonzero host answer becomes 1, so a host's -1 is reported as 1 here too.
    return audioMaster && callHost(audioMasterCanDo, 0, 0, text) != 0 ? 1 : 0;
}

VstInt32 AudioEffectX::getHostLanguage() {
    return audioMaster ? static_cast<VstInt32>(callHost(audioMasterGetLanguage)) : 0;
}

void* AudioEffectX::getDirectory() {
    return audioMaster ? reinterpret_cast<void*>(callHost(audioMasterGetDirectory)) : nullptr;
}

bool AudioEffectX::updateDisplay() {
    return audioMaster && callHost(audioMasterUpdateDisplay) != 0;
}

bool AudioEffectX::sizeWindow(VstInt32 width, VstInt32 height) {
    return audioMaster && callHost(audioMasterSizeWindow, width, height) != 0;
}

bool AudioEffectX::openFileSelector(VstFileSelect* selector) {
    // A null selector is refused before the host is called.
    return audioMaster && selector && callHost(audioMasterOpenFileSelector, 0, 0, selector) != 0;
}

bool AudioEffectX::closeFileSelector(VstFileSelect* selector) {
    return audioMaster && selector &&
           callHost(audioMasterCloseFileSelector, 0, 0, selector) != 0;
}

bool AudioEffectX::offlineRead(VstOfflineTask* offline, VstOfflineOption option,
                               bool readSource) {
    return audioMaster &&
           callHost(audioMasterOfflineRead, readSource ? 1 : 0, option, offline) != 0;
}

bool AudioEffectX::offlineWrite(VstOfflineTask* offline, VstOfflineOption option) {
    return audioMaster && callHost(audioMasterOfflineWrite, 0, option, offline) != 0;
}

bool AudioEffectX::offlineStart(VstAudioFile* audioFiles, VstInt32 numAudioFiles,
                                VstInt32 numNewAudioFiles) {
    return audioMaster &&
           callHost(audioMasterOfflineStart, numNewAudioFiles, numAudioFiles, audioFiles) != 0;
}

VstInt32 AudioEffectX::offlineGetCurrentPass() {
    // The host's pass number is reduced to 0 or 1.
    return audioMaster && callHost(audioMasterOfflineGetCurrentPass) != 0 ? 1 : 0;
}

VstInt32 AudioEffectX::offlineGetCurrentMetaPass() {
    return audioMaster && callHost(audioMasterOfflineGetCurrentMetaPass) != 0 ? 1 : 0;
}

void AudioEffectX::wantEvents(VstInt32 filter) {
    // The filter travels in value; any answer from the host is ignored.
    if (audioMaster) callHost(audioMasterWantMidi, 0, filter);
}

VstInt32 AudioEffectX::tempoAt(VstInt32 pos) {
    return audioMaster ? static_cast<VstInt32>(callHost(audioMasterTempoAt, 0, pos)) : 0;
}

VstInt32 AudioEffectX::getNumAutomatableParameters() {
    return audioMaster
               ? static_cast<VstInt32>(callHost(audioMasterGetNumAutomatableParameters))
               : 0;
}

VstInt32 AudioEffectX::getParameterQuantization() {
    return audioMaster ? static_cast<VstInt32>(callHost(audioMasterGetParameterQuantization))
                       : 0;
}

bool AudioEffectX::needIdle() { return audioMaster && callHost(audioMasterNeedIdle) != 0; }

AEffect* AudioEffectX::getPreviousPlug(VstInt32 /*input*/) {
    // The input argument is not passed on: the host is asked without it.
    return audioMaster ? reinterpret_cast<AEffect*>(callHost(audioMasterGetPreviousPlug))
                       : nullptr;
}

AEffect* AudioEffectX::getNextPlug(VstInt32 /*output*/) {
    return audioMaster ? reinterpret_cast<AEffect*>(callHost(audioMasterGetNextPlug)) : nullptr;
}

VstInt32 AudioEffectX::willProcessReplacing() {
    return audioMaster ? static_cast<VstInt32>(callHost(audioMasterWillReplaceOrAccumulate))
                       : 0;
}

void AudioEffectX::setOutputSamplerate(float samplerate) {
    // The new rate travels in opt, and value and ptr are unused.
    if (audioMaster) callHost(audioMasterSetOutputSampleRate, 0, 0, nullptr, samplerate);
}

VstSpeakerArrangement* AudioEffectX::getInputSpeakerArrangement() {
    return audioMaster ? reinterpret_cast<VstSpeakerArrangement*>(
                             callHost(audioMasterGetInputSpeakerArrangement))
                       : nullptr;
}

VstSpeakerArrangement* AudioEffectX::getOutputSpeakerArrangement() {
    return audioMaster ? reinterpret_cast<VstSpeakerArrangement*>(
                             callHost(audioMasterGetOutputSpeakerArrangement))
                       : nullptr;
}

void* AudioEffectX::openWindow(VstWindow* window) {
    return audioMaster ? reinterpret_cast<void*>(callHost(audioMasterOpenWindow, 0, 0, window))
                       : nullptr;
}

bool AudioEffectX::closeWindow(VstWindow* window) {
    return audioMaster && callHost(audioMasterCloseWindow, 0, 0, window) != 0;
}

bool AudioEffectX::getChunkFile(void* nativePath) {
    // A null path is refused before the host is called.
    return audioMaster && nativePath && callHost(audioMasterGetChunkFile, 0, 0, nativePath) != 0;
}

// ---- Speaker arrangements ----

// The caller's old block is released first. When the new one cannot be
// had, the caller's pointer is left null, never dangling. A negative
// channel count, or one whose size does not fit a size_t (4 bytes wide in
// the 32-bit build), is refused the same way.
bool AudioEffectX::allocateArrangement(VstSpeakerArrangement** arrangement,
                                       VstInt32 nbChannels) {
    // A null handle releases nothing and answers false.
    if (!arrangement) return false;
    if (*arrangement) {
        std::free(*arrangement);
        *arrangement = nullptr;
    }
    if (nbChannels < 0) return false;
    constexpr std::size_t kMaxChannels =
        (SIZE_MAX - offsetof(VstSpeakerArrangement, speakers)) / sizeof(VstSpeakerProperties);
    if (static_cast<std::size_t>(nbChannels) > kMaxChannels) return false;
    const std::size_t bytes = SpeakerArrangementBytes(nbChannels);
    // calloc zero-fills the block, so type and every speaker field start at zero.
    void* block = std::calloc(1, bytes);
    if (!block) return false;
    auto* a = static_cast<VstSpeakerArrangement*>(block);
    a->numChannels = nbChannels;
    *arrangement = a;
    return true;
}

bool AudioEffectX::deallocateArrangement(VstSpeakerArrangement** arrangement) {
    if (arrangement && *arrangement) {
        std::free(*arrangement);
        *arrangement = nullptr;
    }
    // Answers true in every case, including a null handle or a handle that already holds null.
    return true;
}

bool AudioEffectX::copySpeaker(VstSpeakerProperties* to, VstSpeakerProperties* from) {
    if (!to || !from) return false;
    // The name goes through a copy: to and from may be the same speaker.
    char name[sizeof(from->name)] = {};
    // Copies at most one byte less than the field, stopping at the first NUL, into the zeroed
    // buffer. The target name therefore always ends in NUL, and every byte after it is zero.
    std::memcpy(name, from->name, strnlen(from->name, sizeof(from->name) - 1));
    std::memcpy(to->name, name, sizeof(name));
    to->type = from->type;
    to->azimuth = from->azimuth;
    to->elevation = from->elevation;
    to->radius = from->radius;
    to->reserved = from->reserved;
    // memmove rather than memcpy, because to and from may be the same speaker.
    std::memmove(to->future, from->future, sizeof(to->future));
    return true;
}

// The source may be the target's own arrangement, or lie inside its block:
// the new arrangement is built from the source before the old one is
// released. What the caller sees at the end is as if the old one had gone
// first: when no new block can be had, the target is released and left
// null; when a speaker copy is refused, the target holds the new,
// partly filled block; when the old one cannot be released, the target
// keeps it and the new one is released again.
bool AudioEffectX::matchArrangement(VstSpeakerArrangement** to, VstSpeakerArrangement* from) {
    if (!from || !to) return false;
    VstSpeakerArrangement* fresh = nullptr;
    if (!allocateArrangement(&fresh, from->numChannels)) {
        deallocateArrangement(to);
        return false;
    }
    fresh->type = from->type;
    bool copied = true;
    // The loop stops at the first refused copy, leaving the remaining speakers zero-filled from
    // calloc.
    for (VstInt32 i = 0; i < fresh->numChannels && copied; ++i) {
        // Pointer arithmetic: the block holds numChannels speakers, however
        // many the declared array names.
        copied = copySpeaker(SpeakerAt(fresh, i), SpeakerAt(from, i));
    }
    if (!deallocateArrangement(to)) {
        deallocateArrangement(&fresh);
        return false;
    }
    *to = fresh;
    // By this point the target already holds the new block, so false here means it is only partly
    // filled.
    return copied;
}

void AudioEffectX::setBlockSizeAndSampleRate(VstInt32 size, float rate) {
    // The block size is set first, then the sample rate. Both calls are qualified with
    // AudioEffect, so they bypass any override of setSampleRate or setBlockSize.
    AudioEffect::setBlockSize(size);
    AudioEffect::setSampleRate(rate);
}
