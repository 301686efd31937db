// An effect that replaces every virtual method the two dispatchers reach,
// writes each call with its arguments into a log ("setPanLaw(3,0.5)") and
// answers a value the test scripts. With it a dispatcher test reads as a row:
// opcode and arguments in, the one method called and the answer out.
#pragma once

#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

#include "vst2/audioeffectx.h"

namespace testhost {

// Two buffers whose addresses the tests hand over as ptr (or inside value),
// so that the log can show which one arrived.
inline char gPtrBuffer[512];
// gValueBuffer is the buffer whose address tests place in the integer value argument; ShowArg
// labels it valuePtr only when that address reaches a method as a pointer parameter.
inline char gValueBuffer[512];
// Gives gPtrBuffer's address as the void* that a dispatcher call takes for ptr.
inline void* PtrArg() { return gPtrBuffer; }
// Gives gValueBuffer's address cast to VstIntPtr, the type of the value argument. If a method
// receives this number as a plain integer, ShowArg prints it in decimal, not as valuePtr.
inline VstIntPtr ValueArg() { return reinterpret_cast<VstIntPtr>(gValueBuffer); }

// Picks a rendering for each argument type at compile time. Only bool, integral, floating-point
// and pointer types compile; any other type fails the static_assert.
template <class T>
std::string ShowArg(T v) {
    // bool is tested before the integral branch because bool is itself integral and would
    // otherwise print as 1 or 0.
    if constexpr (std::is_same_v<T, bool>) {
        return v ? "true" : "false";
    } else if constexpr (std::is_integral_v<T>) {
        // Plain decimal with a sign, so -1 prints as -1 and 4096 as 4096.
        return std::to_string(v);
    } else if constexpr (std::is_floating_point_v<T>) {
        // %g with its default six significant digits drops trailing zeros: 0.5f prints as 0.5,
        // 0.25f as 0.25 and 44100.0f as 44100.
        char buf[32];
        std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
        return buf;
    } else {
        static_assert(std::is_pointer_v<T>);
        // Converting to const volatile void* lets one set of comparisons serve every object
        // pointer type, whatever its pointee and qualifiers, float** and double** included.
        const volatile void* p = v;
        if (p == nullptr) return "null";
        // Only each buffer's first byte matches. An address inside a buffer, or any other address,
        // prints as other.
        if (p == gPtrBuffer) return "ptr";
        if (p == gValueBuffer) return "valuePtr";
        return "other";
    }
}

// Builds "method(a,b,...)" with a comma fold over the arguments. sep is empty before the first
// argument and a comma after it, so ShowCall("setPanLaw", 3, 0.5f) gives setPanLaw(3,0.5) and
// ShowCall("open") gives open().
template <class... Args>
std::string ShowCall(const char* method, Args... args) {
    std::string s = std::string(method) + "(";
    // With no arguments the fold expands to nothing and sep is never read, hence [[maybe_unused]].
    [[maybe_unused]] const char* sep = "";
    ((s += sep, s += ShowArg(args), sep = ","), ...);
    return s + ")";
}

// Logs into the effect's log; the effect deletes it as the owner.
class ProbeEditor : public AEffEditor {
public:
    // The log and the destroyed flag are held by reference, so both must outlive the editor. In
    // the tests both are locals of the test body.
    ProbeEditor(std::vector<std::string>& log, bool& destroyed)
        : log_(log), destroyed_(destroyed) {}
    // Deletion is recorded only through this flag, not in the log, so a test can tell deletion
    // apart from close(), which is logged.
    ~ProbeEditor() override { destroyed_ = true; }

    // Each bool method logs its call and answers reply; the void methods only log.
    bool getRect(ERect** rect) override { return Note(ShowCall("editor.getRect", rect)); }
    bool open(void* parent) override { return Note(ShowCall("editor.open", parent)); }
    void close() override { Note("editor.close()"); }
    void idle() override { Note("editor.idle()"); }
    // Key events are logged through ShowKey, so the key's fields appear as numbers instead of a
    // pointer label.
    bool onKeyDown(VstKeyCode& k) override { return Note(ShowKey("editor.onKeyDown", k)); }
    bool onKeyUp(VstKeyCode& k) override { return Note(ShowKey("editor.onKeyUp", k)); }
    bool setKnobMode(VstInt32 mode) override { return Note(ShowCall("editor.setKnobMode", mode)); }
    void setParameter(VstInt32 index, float value) override {
        Note(ShowCall("editor.setParameter", index, value));
    }

    // The single answer shared by every bool method of the editor; it is false unless a test sets
    // it.
    bool reply = false;

private:
    static std::string ShowKey(const char* method, const VstKeyCode& k) {
        // Logs the key's character, virt and modifier. int{} is a non-narrowing conversion, so
        // virt and modifier must fit in int, and each prints as a number.
        return ShowCall(method, k.character, int{k.virt}, int{k.modifier});
    }
    // Appends the call and returns reply, so each bool method is one expression; the void methods
    // discard the result.
    bool Note(std::string call) {
        log_.push_back(std::move(call));
        return reply;
    }
    // Both references point into test-owned storage; the editor keeps no copies.
    std::vector<std::string>& log_;
    bool& destroyed_;
};

// Each replaced method logs its call through ShowCall and answers from the single reply field. A
// test therefore sets reply, drives a dispatcher, and compares log with the one expected entry and
// the answer.
class ProbeEffect : public AudioEffectX {
public:
    // The base is given 4 programs and 2 parameters. A null host means the effect has no callback
    // to call.
    explicit ProbeEffect(audioMasterCallback host = nullptr) : AudioEffectX(host, 4, 2) {}

    // What every replaced method answers: bool methods answer reply != 0,
    // integer methods the value, pointer methods the address.
    VstIntPtr reply = 0;
    // Holds one string per replaced call, in call order. Nothing in this class clears it.
    std::vector<std::string> log;

    // Stores e in the inherited editor member. Per the note on ProbeEditor, the effect deletes it
    // from then on, so the caller must not.
    void attachEditor(AEffEditor* e) { editor = e; }

    // ---- AudioEffect ----
    void open() override { Note(ShowCall("open")); }
    // The void methods only log; there is nothing to answer.
    void close() override { Note(ShowCall("close")); }
    void suspend() override { Note(ShowCall("suspend")); }
    void resume() override { Note(ShowCall("resume")); }
    void setSampleRate(float rate) override { Note(ShowCall("setSampleRate", rate)); }
    void setBlockSize(VstInt32 size) override { Note(ShowCall("setBlockSize", size)); }
    // This is the abstract method the base requires. It is replaced with an empty body and is not
    // logged, so audio calls add nothing to log.
    void processReplacing(float**, float**, VstInt32) override {}
    // Answers reply narrowed to VstInt32 through Int.
    VstInt32 getProgram() override { return Int(ShowCall("getProgram")); }
    void setProgram(VstInt32 program) override { Note(ShowCall("setProgram", program)); }
    void setProgramName(char* name) override { Note(ShowCall("setProgramName", name)); }
    void getProgramName(char* name) override { Note(ShowCall("getProgramName", name)); }
    void getParameterLabel(VstInt32 index, char* text) override {
        Note(ShowCall("getParameterLabel", index, text));
    }
    void getParameterDisplay(VstInt32 index, char* text) override {
        Note(ShowCall("getParameterDisplay", index, text));
    }
    void getParameterName(VstInt32 index, char* text) override {
        Note(ShowCall("getParameterName", index, text));
    }
    // data is logged only as a pointer label. The probe never writes through it, so *data stays as
    // the caller left it.
    VstInt32 getChunk(void** data, bool isPreset) override {
        return Int(ShowCall("getChunk", data, isPreset));
    }
    VstInt32 setChunk(void* data, VstInt32 size, bool isPreset) override {
        return Int(ShowCall("setChunk", data, size, isPreset));
    }

    // ---- AudioEffectX, in dispatcher order ----
    VstInt32 processEvents(VstEvents* ev) override { return Int(ShowCall("processEvents", ev)); }
    bool canParameterBeAutomated(VstInt32 index) override {
        return Bool(ShowCall("canParameterBeAutomated", index));
    }
    bool string2parameter(VstInt32 index, char* text) override {
        return Bool(ShowCall("string2parameter", index, text));
    }
    VstInt32 getNumCategories() override { return Int(ShowCall("getNumCategories")); }
    bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) override {
        return Bool(ShowCall("getProgramNameIndexed", category, index, text));
    }
    bool copyProgram(VstInt32 destination) override {
        return Bool(ShowCall("copyProgram", destination));
    }
    void inputConnected(VstInt32 index, bool state) override {
        Note(ShowCall("inputConnected", index, state));
    }
    void outputConnected(VstInt32 index, bool state) override {
        Note(ShowCall("outputConnected", index, state));
    }
    bool getInputProperties(VstInt32 index, VstPinProperties* p) override {
        return Bool(ShowCall("getInputProperties", index, p));
    }
    bool getOutputProperties(VstInt32 index, VstPinProperties* p) override {
        return Bool(ShowCall("getOutputProperties", index, p));
    }
    VstInt32 getPlugCategory() override { return Int(ShowCall("getPlugCategory")); }
    VstInt32 reportCurrentPosition() override { return Int(ShowCall("reportCurrentPosition")); }
    // Pointer answers reinterpret reply as an address; reply 0 gives null.
    float* reportDestinationBuffer() override {
        Note(ShowCall("reportDestinationBuffer"));
        return reinterpret_cast<float*>(reply);
    }
    bool offlineNotify(VstAudioFile* files, VstInt32 count, bool start) override {
        return Bool(ShowCall("offlineNotify", files, count, start));
    }
    bool offlinePrepare(VstOfflineTask* task, VstInt32 count) override {
        return Bool(ShowCall("offlinePrepare", task, count));
    }
    bool offlineRun(VstOfflineTask* task, VstInt32 count) override {
        return Bool(ShowCall("offlineRun", task, count));
    }
    bool processVariableIo(VstVariableIo* io) override {
        return Bool(ShowCall("processVariableIo", io));
    }
    bool setSpeakerArrangement(VstSpeakerArrangement* in, VstSpeakerArrangement* out) override {
        return Bool(ShowCall("setSpeakerArrangement", in, out));
    }
    void setBlockSizeAndSampleRate(VstInt32 size, float rate) override {
        Note(ShowCall("setBlockSizeAndSampleRate", size, rate));
    }
    bool setBypass(bool onOff) override { return Bool(ShowCall("setBypass", onOff)); }
    bool getEffectName(char* name) override { return Bool(ShowCall("getEffectName", name)); }
    bool getErrorText(char* text) override { return Bool(ShowCall("getErrorText", text)); }
    bool getVendorString(char* text) override { return Bool(ShowCall("getVendorString", text)); }
    bool getProductString(char* text) override { return Bool(ShowCall("getProductString", text)); }
    VstInt32 getVendorVersion() override { return Int(ShowCall("getVendorVersion")); }
    // Returns reply at full VstIntPtr width instead of narrowing it through Int.
    VstIntPtr vendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt) override {
        Note(ShowCall("vendorSpecific", index, value, ptr, opt));
        return reply;
    }
    VstInt32 canDo(char* text) override { return Int(ShowCall("canDo", text)); }
    // Like vendorSpecific, this answer keeps reply at full VstIntPtr width.
    VstIntPtr getGetTailSize() override {
        Note(ShowCall("getGetTailSize"));
        return reply;
    }
    VstInt32 fxIdle() override { return Int(ShowCall("fxIdle")); }
    // reply is returned as an address, so a test can hand back one of the buffers and check that
    // the dispatcher passes it on.
    void* getIcon() override {
        Note(ShowCall("getIcon"));
        return reinterpret_cast<void*>(reply);
    }
    bool setViewPosition(VstInt32 x, VstInt32 y) override {
        return Bool(ShowCall("setViewPosition", x, y));
    }
    bool getParameterProperties(VstInt32 index, VstParameterProperties* p) override {
        return Bool(ShowCall("getParameterProperties", index, p));
    }
    bool keysRequired() override { return Bool(ShowCall("keysRequired")); }
    VstInt32 getVstVersion() override { return Int(ShowCall("getVstVersion")); }
    VstInt32 getMidiProgramName(VstInt32 channel, MidiProgramName* name) override {
        return Int(ShowCall("getMidiProgramName", channel, name));
    }
    VstInt32 getCurrentMidiProgram(VstInt32 channel, MidiProgramName* name) override {
        return Int(ShowCall("getCurrentMidiProgram", channel, name));
    }
    VstInt32 getMidiProgramCategory(VstInt32 channel, MidiProgramCategory* c) override {
        return Int(ShowCall("getMidiProgramCategory", channel, c));
    }
    bool hasMidiProgramsChanged(VstInt32 channel) override {
        return Bool(ShowCall("hasMidiProgramsChanged", channel));
    }
    bool getMidiKeyName(VstInt32 channel, MidiKeyName* keyName) override {
        return Bool(ShowCall("getMidiKeyName", channel, keyName));
    }
    bool beginSetProgram() override { return Bool(ShowCall("beginSetProgram")); }
    bool endSetProgram() override { return Bool(ShowCall("endSetProgram")); }
    bool getSpeakerArrangement(VstSpeakerArrangement** in, VstSpeakerArrangement** out) override {
        return Bool(ShowCall("getSpeakerArrangement", in, out));
    }
    VstInt32 getNextShellPlugin(char* name) override {
        return Int(ShowCall("getNextShellPlugin", name));
    }
    VstInt32 startProcess() override { return Int(ShowCall("startProcess")); }
    VstInt32 stopProcess() override { return Int(ShowCall("stopProcess")); }
    VstInt32 setTotalSampleToProcess(VstInt32 value) override {
        return Int(ShowCall("setTotalSampleToProcess", value));
    }
    bool setPanLaw(VstInt32 type, float value) override {
        return Bool(ShowCall("setPanLaw", type, value));
    }
    VstInt32 beginLoadBank(VstPatchChunkInfo* info) override {
        return Int(ShowCall("beginLoadBank", info));
    }
    VstInt32 beginLoadProgram(VstPatchChunkInfo* info) override {
        return Int(ShowCall("beginLoadProgram", info));
    }
    bool setProcessPrecision(VstInt32 precision) override {
        return Bool(ShowCall("setProcessPrecision", precision));
    }
    VstInt32 getNumMidiInputChannels() override { return Int(ShowCall("getNumMidiInputChannels")); }
    VstInt32 getNumMidiOutputChannels() override {
        return Int(ShowCall("getNumMidiOutputChannels"));
    }

private:
    // Shared by Int and Bool; every replaced method logs exactly one entry before answering.
    void Note(std::string call) { log.push_back(std::move(call)); }
    // Narrows reply to VstInt32: reply 9 gives 9, and -1 gives -1.
    VstInt32 Int(std::string call) {
        Note(std::move(call));
        return static_cast<VstInt32>(reply);
    }
    // Any nonzero reply answers true: 9 and -1 both give true, and 0 gives false.
    bool Bool(std::string call) {
        Note(std::move(call));
        return reply != 0;
    }
};

// An effect with nothing replaced but the abstract processReplacing: the
// defaults of both classes as they stand.
class PlainEffect : public AudioEffectX {
public:
    // The defaults of 4 programs and 2 parameters match ProbeEffect. Tests pass other counts, such
    // as 8 and 3, to see them land in numPrograms and numParams.
    explicit PlainEffect(audioMasterCallback host = nullptr, VstInt32 programs = 4,
                         VstInt32 params = 2)
        : AudioEffectX(host, programs, params) {}
    // The one required override. Its body is empty, so no audio is written.
    void processReplacing(float**, float**, VstInt32) override {}
    // Same as ProbeEffect::attachEditor: once stored, the editor belongs to the effect.
    void attachEditor(AEffEditor* e) { editor = e; }
};

}  // namespace testhost
