#include "product/vt_tardimark.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "core/cftypes.h"
#include "vst2/saturate.h"

const std::array<ParamInfo, kNumParams> ParamInfoTable = {{
    {"Samples", kAudioUnitParameterUnit_Indexed, 0.0f, 4096.0f, 0.0f},
    {"Seconds", kAudioUnitParameterUnit_Seconds, 0.0f, 1.0f, 0.0f},
    {"Samples Or Seconds", kAudioUnitParameterUnit_Indexed, 0.0f, 1.0f, 0.0f},
}};

namespace {

// Names under which the three values are remembered. The first two are
// also the mode's value names: the same literals, so one cache entry each.
constexpr const char* kStoredNames[kNumParams] = {"Samples", "Seconds", "SamplesOrSeconds"};

// The mode's value names, borrowed until unload from the literal cache and
// filled at the first request. Two first requests at once store the same two strings.
std::atomic<CFString*> gValueStrings[2] = {nullptr, nullptr};

// The mode truncated toward zero is exactly 1: seconds; anything else
// (0, 2, -1, NaN) is samples.
bool SecondsMode(VtProgramBasic& program) {
    const float mode = program.GetValue(kParamSamplesOrSeconds);
    return mode >= 1.0f && mode < 2.0f;
}

}  // namespace

VtTardimark::VtTardimark(audioMasterCallback host)
    : VtAuBase(host, ParamInfoTable, kTardimarkIdentity.vendorString) {
    canProcessReplacing(true);
    canMono(true);
    setNumInputs(2);
    setNumOutputs(2);
    setUniqueID(kTardimarkIdentity.uniqueID);
    CreateKernels();
    // Resolved once: setParameter may run on the audio thread, and the
    // literal cache takes a lock.
    for (VstInt32 i = 0; i < kNumParams; ++i) storedNames[i] = CFSTR(kStoredNames[i]);
    float remembered[kNumParams];
    for (VstInt32 i = 0; i < kNumParams; ++i) remembered[i] = ReadDefault(storedNames[i]);
    // Plain values, stored as read: no conversion, no rounding, no range.
    for (VstInt32 i = 0; i < kNumParams; ++i) CurrentProgram().SetValue(i, remembered[i]);
    UpdateLatency();
}

// Two writers, no lock: the audio thread at every block and a host thread
// after each change of an input. initialDelay is a relaxed atomic, so a
// reader sees one whole value. Each writer computes from the inputs as they
// stand when it reads them, and a host thread reads after its own change;
// a writer that read just before another thread's change may store a stale
// value last, but the next block reads every input afresh, so both writers
// converge on the value of the latest settings.
void VtTardimark::UpdateLatency() {
    VtProgramBasic& program = CurrentProgram();
    const double delay = SecondsMode(program)
                             ? static_cast<double>(program.GetValue(kParamSeconds)) *
                                   static_cast<double>(CurrentSampleRate())
                             : static_cast<double>(program.GetValue(kParamSamples));
    StoreInitialDelay(SaturatingTruncate(delay));
}

double VtTardimark::GetLatency() {
    VtProgramBasic& program = CurrentProgram();
    if (SecondsMode(program)) return program.GetValue(kParamSeconds);
    return static_cast<double>(program.GetValue(kParamSamples)) /
           static_cast<double>(getSampleRate());
}

void VtTardimark::processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) {
    UpdateLatency();
    // The base's processing, with every kernel known to be ours.
    ProcessKernels<VtTardimarkKernel>(inputs, outputs, sampleFrames);
}

void VtTardimark::setParameter(VstInt32 index, float value) {
    const float plain = StoreParameter(index, value);
    if (index >= 0 && index < kNumParams) {
        WriteDefault(storedNames[index], plain);
        UpdateLatency();
    }
}

void VtTardimark::RestoreParameter(VstInt32 index, float plain) {
    if (index < 0 || index >= kNumParams) return;
    VtAuBase::RestoreParameter(index, plain);
    UpdateLatency();
}

void VtTardimark::resume() {
    UpdateLatency();
    wantEvents(1);
}

void VtTardimark::setSampleRate(float rate) {
    VtAuBase::setSampleRate(rate);
    UpdateLatency();
}

void VtTardimark::setBlockSizeAndSampleRate(VstInt32 size, float rate) {
    VtAuBase::setBlockSizeAndSampleRate(size, rate);
    UpdateLatency();
}

double VtTardimark::updateSampleRate() {
    const double rate = VtAuBase::updateSampleRate();
    UpdateLatency();
    return rate;
}

void VtTardimark::setProgram(VstInt32 program) {
    if (program < 0 || program >= kNumPrograms) return;  // no such program: nothing changes
    VtAuBase::setProgram(program);
    UpdateLatency();
}

bool VtTardimark::getEffectName(char* name) {
    const std::string_view text = kTardimarkIdentity.effectName;
    std::memcpy(name, text.data(), text.size() + 1);
    return true;
}

bool VtTardimark::getProductString(char* text) {
    const std::string_view product = kTardimarkIdentity.productString;
    std::memcpy(text, product.data(), product.size() + 1);
    return true;
}

VstInt32 VtTardimark::canDo(char* text) {
    return text && std::strcmp(text, "receiveVstMidiEvent") == 0 ? 1 : 0;
}

OSStatus VtTardimark::GetParameterValueStrings(AudioUnitScope scope, AudioUnitParameterID id,
                                               CFArray** outStrings) {
    if (!outStrings) return noErr;
    if (scope != kAudioUnitScope_Global || id != kParamSamplesOrSeconds)
        return kAudioUnitErr_InvalidParameter;
    if (!gValueStrings[1].load(std::memory_order_acquire)) {
        gValueStrings[0].store(CFSTR(kStoredNames[0]), std::memory_order_relaxed);
        gValueStrings[1].store(CFSTR(kStoredNames[1]), std::memory_order_release);
    }
    CFString* pair[2] = {gValueStrings[0].load(std::memory_order_relaxed),
                         gValueStrings[1].load(std::memory_order_relaxed)};
    *outStrings = CFArrayCreate(pair);
    return noErr;
}

// Lets no exception reach the host: out of memory anywhere in construction
// answers null, and whatever was built is freed on the way out.
AudioEffect* createEffectInstance(audioMasterCallback audioMaster) noexcept {
    try {
        return new VtTardimark(audioMaster);
    } catch (...) {
        return nullptr;
    }
}
