// The extended dispatcher: opcodes 25..79 become calls of AudioEffectX's
// virtual methods, every other opcode goes on to AudioEffect's; and the
// defaults of the extended effect that are more than one line.
#include "vst2/audioeffectx.h"

namespace {

// Collapses a bool into the 1-or-0 answer the host receives; every yes/no opcode below passes
// through it.
VstIntPtr Bool(bool b) noexcept { return b ? 1 : 0; }

// The low byte of a float, truncated toward zero; NaN and values beyond
// the 32-bit range give 0 rather than an undefined conversion.
unsigned char LowByteOf(float opt) noexcept {
    const double v = opt;
    // The negated test also rejects NaN, since every comparison with NaN is false; opt = 3e9 fails
    // v < 2147483648.0 and gives 0.
    if (!(v > -2147483648.0 && v < 2147483648.0)) return 0;
    // Truncates toward zero, then keeps the low 8 bits: 258.7 becomes 258 and 258 & 0xFF gives 2,
    // while -1.5 becomes -1 and gives 255.
    return static_cast<unsigned char>(static_cast<VstInt32>(v) & 0xFF);
}

}  // namespace

// Each case unpacks the generic index, value, ptr and opt into the typed method's parameters.
// Boolean answers go through Bool, counts and pointers return as they are, and an unmatched opcode
// falls to AudioEffect's dispatcher.
VstIntPtr AudioEffectX::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                   float opt) {
    // The same ptr, viewed as a character buffer for the string opcodes; it is passed on as the
    // host gave it.
    auto* text = static_cast<char*>(ptr);
    switch (opcode) {
        case effProcessEvents: return processEvents(static_cast<VstEvents*>(ptr));
        case effCanBeAutomated: return Bool(canParameterBeAutomated(index));
        case effString2Parameter: return Bool(string2parameter(index, text));
        case effGetNumProgramCategories: return getNumCategories();
        case effGetProgramNameIndexed:
            // value carries the category and index the program, so the two swap places relative to
            // the opcode's argument order.
            return Bool(getProgramNameIndexed(static_cast<VstInt32>(value), index, text));
        case effCopyProgram: return Bool(copyProgram(index));
        // Both connect opcodes answer 1 whatever the method does; a nonzero value means the pin
        // was connected.
        case effConnectInput: inputConnected(index, value != 0); return 1;
        case effConnectOutput: outputConnected(index, value != 0); return 1;
        case effGetInputProperties:
            return Bool(getInputProperties(index, static_cast<VstPinProperties*>(ptr)));
        case effGetOutputProperties:
            return Bool(getOutputProperties(index, static_cast<VstPinProperties*>(ptr)));
        case effGetPlugCategory: return getPlugCategory();
        case effGetCurrentPosition: return reportCurrentPosition();
        case effGetDestinationBuffer: return reinterpret_cast<VstIntPtr>(reportDestinationBuffer());
        case effOfflineNotify:
            return Bool(offlineNotify(static_cast<VstAudioFile*>(ptr), static_cast<VstInt32>(value),
                                      index != 0));
        case effOfflinePrepare:
            return Bool(
                offlinePrepare(static_cast<VstOfflineTask*>(ptr), static_cast<VstInt32>(value)));
        case effOfflineRun:
            return Bool(
                offlineRun(static_cast<VstOfflineTask*>(ptr), static_cast<VstInt32>(value)));
        case effProcessVarIo: return Bool(processVariableIo(static_cast<VstVariableIo*>(ptr)));
        case effSetSpeakerArrangement:
            // value carries the input arrangement as an integer, turned back into a pointer, and
            // ptr carries the output arrangement.
            return Bool(setSpeakerArrangement(reinterpret_cast<VstSpeakerArrangement*>(value),
                                              static_cast<VstSpeakerArrangement*>(ptr)));
        case effSetBlockSizeAndSampleRate:
            // The block size travels in value and the rate in opt; the opcode always answers 1.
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
        case effSetViewPosition: return Bool(setViewPosition(index, static_cast<VstInt32>(value)));
        case effGetParameterProperties:
            return Bool(getParameterProperties(index, static_cast<VstParameterProperties*>(ptr)));
        // The answer is inverted: 1 when keysRequired returns false, 0 when it returns true.
        case effKeysRequired: return keysRequired() ? 0 : 1;
        case effGetVstVersion: return getVstVersion();
        case effEditKeyDown:
        case effEditKeyUp: {
            // Without an editor both key opcodes answer 0 and no key record is built.
            if (!editor) return 0;
            VstKeyCode key{};
            // index carries the character, the low byte of value the virtual key, and opt the
            // modifier, read through LowByteOf.
            key.character = index;
            key.virt = static_cast<unsigned char>(value & 0xFF);
            key.modifier = LowByteOf(opt);
            // Key down and key up share this case; the opcode alone picks which editor method
            // runs.
            return Bool(opcode == effEditKeyDown ? editor->onKeyDown(key) : editor->onKeyUp(key));
        }
        case effSetEditKnobMode:
            return editor ? Bool(editor->setKnobMode(static_cast<VstInt32>(value))) : 0;
        case effGetMidiProgramName:
            return getMidiProgramName(index, static_cast<MidiProgramName*>(ptr));
        case effGetCurrentMidiProgram:
            return getCurrentMidiProgram(index, static_cast<MidiProgramName*>(ptr));
        case effGetMidiProgramCategory:
            return getMidiProgramCategory(index, static_cast<MidiProgramCategory*>(ptr));
        case effHasMidiProgramsChanged: return Bool(hasMidiProgramsChanged(index));
        case effGetMidiKeyName: return Bool(getMidiKeyName(index, static_cast<MidiKeyName*>(ptr)));
        case effBeginSetProgram: return Bool(beginSetProgram());
        case effEndSetProgram: return Bool(endSetProgram());
        case effGetSpeakerArrangement:
            // Here value and ptr both carry pointer-to-pointer out slots for the method to fill.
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
        case effSetProcessPrecision: return Bool(setProcessPrecision(static_cast<VstInt32>(value)));
        case effGetNumMidiInputChannels: return getNumMidiInputChannels();
        case effGetNumMidiOutputChannels: return getNumMidiOutputChannels();
        default: return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
    }
}

void AudioEffectX::setBlockSizeAndSampleRate(VstInt32 size, float rate) {
    // Qualified calls run AudioEffect's own setters even if a subclass replaces them, storing the
    // size first, then the rate.
    AudioEffect::setBlockSize(size);
    AudioEffect::setSampleRate(rate);
}

bool AudioEffectX::getSpeakerArrangement(VstSpeakerArrangement** in, VstSpeakerArrangement** out) {
    // With no arrangement to give, each out slot the caller supplied is set to null so it never
    // reads a stale pointer; null slots are skipped.
    if (in) *in = nullptr;
    if (out) *out = nullptr;
    return false;
}
