/*
 * Plain parameter values live in the current one of eight programs, setParameter and getParameter
 * convert through the table row, and per-output kernels do the audio. A display text comes from
 * the first source that answers: Boolean words, then for Indexed the value-strings hook, then the
 * string-from-value property hook, then a formatted number. ParameterFromText reads texts back
 * through the same names, words and numbers. The hooks here only answer error statuses, so a
 * product that overrides none gets numeric texts.
 */
#include "framework/vt_au_base.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "core/cftypes.h"
#include "vst2/saturate.h"

VtAuBase::VtAuBase(audioMasterCallback host, ParamTable table, const char* vendorString)
    : AudioEffectX(host, kNumPrograms, kNumParams), params(table), vendor(vendorString) {
    for (auto& program : programs) {
        program = std::make_unique<VtProgramBasic>();
        // Each program is filled from the table's defaults before any host call can read it.
        for (VstInt32 j = 0; j < kNumParams; ++j) program->SetValue(j, Row(j).defaultValue);
        program->SetName("Defaults");
    }
    // Calls the base setProgram directly, not this class's range-checked override, to make program
    // 0 current.
    AudioEffect::setProgram(0);
}

// Programs first, then the listener list, then the kernels in list order.
VtAuBase::~VtAuBase() {
    for (auto& program : programs) program.reset();
    listeners.clear();
    listeners.shrink_to_fit();
    for (auto& kernel : kernels) kernel.reset();
}

void VtAuBase::CreateKernels() {
    const VstInt32 n = cEffect.numOutputs;
    if (n <= 0) return;
    // Room first, so that appending cannot throw with a kernel in hand.
    kernels.reserve(kernels.size() + static_cast<std::size_t>(n));
    // Each call appends n entries; a null from NewKernel, as the default answers, is kept as an
    // empty entry that ProcessKernels skips.
    for (VstInt32 i = 0; i < n; ++i) kernels.emplace_back(NewKernel());
}

void VtAuBase::processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) {
    ProcessKernels(inputs, outputs, sampleFrames);
}

double VtAuBase::DenormalizeParameter(VstInt32 index, float normalized) const noexcept {
    return ValidParam(index) ? PlainFromNormalized(Row(index), normalized) : 0.0;
}

double VtAuBase::NormalizeParameter(VstInt32 index, float plain) const noexcept {
    return ValidParam(index) ? NormalizedFromPlain(Row(index), plain) : 0.0;
}

void VtAuBase::setParameter(VstInt32 index, float value) { StoreParameter(index, value); }

float VtAuBase::StoreParameter(VstInt32 index, float value) {
    if (!ValidParam(index)) return 0.0f;
    // Nothing clamps here: for a linear row a normalised 1.5 lands beyond maxValue.
    const auto plain = static_cast<float>(DenormalizeParameter(index, value));
    CurrentProgram().SetValue(index, plain);
    // The editor gets the plain value, not the normalised one the host passed.
    if (editor) editor->setParameter(index, plain);
    return plain;
}

float VtAuBase::getParameter(VstInt32 index) {
    if (!ValidParam(index)) return 0.0f;
    return static_cast<float>(NormalizeParameter(index, CurrentProgram().GetValue(index)));
}

void VtAuBase::setProgram(VstInt32 program) {
    if (program >= 0 && program < kNumPrograms) AudioEffect::setProgram(program);
}

void VtAuBase::setProgramName(char* name) {
    if (name) CurrentProgram().SetName(name);
}

void VtAuBase::getProgramName(char* name) {
    const char* current = CurrentProgram().GetName();
    // Bounded so a name lacking a NUL within its first 31 bytes still yields a terminated copy.
    const std::size_t n = strnlen(current, VtProgramBasic::kNameSize - 1);
    std::memcpy(name, current, n);
    name[n] = 0;
}

bool VtAuBase::getProgramNameIndexed(VstInt32 /*category*/, VstInt32 index, char* text) {
    VtProgram* program = Program(index);
    // An index outside the programs answers false and leaves text untouched; the category is
    // ignored.
    if (!program) return false;
    const char* name = program->GetName();
    const std::size_t n = strnlen(name, VtProgramBasic::kNameSize - 1);
    std::memcpy(text, name, n);
    text[n] = 0;
    return true;
}

bool VtAuBase::getVendorString(char* text) {
    // No bound: the host's buffer must hold the whole vendor string and its NUL.
    std::memcpy(text, vendor, std::strlen(vendor) + 1);
    return true;
}

// ---- Parameter texts ----

void VtAuBase::getParameterName(VstInt32 index, char* text) {
    if (!ValidParam(index)) {
        text[0] = 0;
        return;
    }
    constexpr std::size_t kField = 16;
    const char* name = Row(index).name;
    const std::size_t n = strnlen(name, kField - 1);
    std::memcpy(text, name, n);
    // Pads to the full field: a 6-character name gives 6 bytes and 10 NULs; a 20-character one
    // keeps its first 15 and one NUL.
    std::memset(text + n, 0, kField - n);
}

void VtAuBase::getParameterLabel(VstInt32 index, char* label) {
    const char* text = ValidParam(index) ? ParameterUnitLabel(Row(index).unit) : "";
    std::memcpy(label, text, std::strlen(text) + 1);
}

namespace {

// Copies a hook's string into the host's buffer (24 bytes at most). A text
// of 24 characters or more is not copied: the caller moves on.
bool CopyString(const CFString* s, char* text) noexcept { return s && CFStringGetCString(s, text); }

constexpr std::size_t kMaxDisplay = 24;  // bytes a display text may take

}  // namespace

void VtAuBase::getParameterDisplay(VstInt32 index, char* text) {
    if (!ValidParam(index)) {
        text[0] = 0;
        return;
    }
    WriteParameterText(index, CurrentProgram().GetValue(index), nullptr, text);
}

void VtAuBase::GetParameterDisplayOf(VstInt32 index, float plain, char* text) {
    if (!ValidParam(index)) {
        text[0] = 0;
        return;
    }
    // plain is this call's own parameter, so its address stays valid while the hooks run.
    WriteParameterText(index, plain, &plain, text);
}

void VtAuBase::WriteParameterText(VstInt32 index, float v, const float* requested, char* text) {
    const ParamInfo& row = Row(index);

    if (row.unit == kAudioUnitParameterUnit_Boolean) {
        // Only exactly 0.0 reads Off; 0.5 or -1 reads On. The byte counts include the NUL.
        std::memcpy(text, v == 0.0f ? "Off" : "On", v == 0.0f ? 4 : 3);
        return;
    }

    if (row.unit == kAudioUnitParameterUnit_Indexed) {
        CFArray* strings = nullptr;
        bool done = false;
        try {
            if (GetParameterValueStrings(kAudioUnitScope_Global,
                                         static_cast<AudioUnitParameterID>(index),
                                         &strings) == noErr &&
                strings) {
                const std::int32_t k = SaturatingTruncate(v);
                if (k >= 0) {
                    // A non-string element casts to null, which CopyString refuses, so the text
                    // falls to the next source.
                    done = CopyString(
                        dynamic_cast<const CFString*>(CFArrayGetValueAtIndex(strings, k)), text);
                }
                CFRelease(strings);
            }
        } catch (...) {
            // A hook that could not make its array: fall through.
        }
        if (done) return;
    }

    // The property attempt: the text of the current value, from the product.
    AudioUnitParameterStringFromValue request{static_cast<AudioUnitParameterID>(index), requested,
                                              nullptr};
    try {
        // outString starts null, so a hook that answers noErr without making a string is told
        // apart from one that made one.
        if (GetProperty(kAudioUnitProperty_ParameterStringFromValue, kAudioUnitScope_Global, 0,
                        &request) == noErr &&
            request.outString) {
            const bool copied = CopyString(request.outString, text);
            // Released even when the copy failed, for example a text too long for the buffer.
            CFRelease(request.outString);
            if (copied) return;
        }
    } catch (...) {
        // A hook that could not make its string: fall through.
    }

    WriteDisplay(index, v, text);
}

// The last source of a display text: the integer (Indexed) or the number.
void VtAuBase::WriteDisplay(VstInt32 index, float v, char* text) {
    // Indexed shows SaturatingTruncate's result as %d in 8 bytes: 1234567 fits, 12345678 shows as
    // 1234567.
    if (Row(index).unit == kAudioUnitParameterUnit_Indexed) {
        // "%d" within 8 bytes, cut if it needs more.
        std::snprintf(text, 8, "%d", static_cast<int>(SaturatingTruncate(v)));
        return;
    }
    // The number, signed; a value too large for a display text shows as
    // "Huge!" rather than overrunning the host's buffer.
    char number[64];
    const bool negative = v < 0.0f;
    // The magnitude picks the decimals, so -12.5 prints as 12.50 and gets its sign below.
    const int length = FormatParameterNumber(number, sizeof(number), negative ? -v : v);
    // Text plus sign must stay below 24 so the NUL fits too; a negative snprintf length also lands
    // here. Example: 1e30 with no decimals needs over 24 characters and shows as Huge!.
    if (length < 0 || static_cast<std::size_t>(length) + (negative ? 1 : 0) >= kMaxDisplay) {
        std::memcpy(text, negative ? "-Huge!" : "Huge!", negative ? 7 : 6);
        return;
    }
    std::size_t at = 0;
    if (negative) text[at++] = '-';
    std::memcpy(text + at, number, static_cast<std::size_t>(length) + 1);
}

// ---- Text to value ----

namespace {

std::string_view Trimmed(const char* text) {
    std::string_view s(text);
    const auto first = s.find_first_not_of(" \t");
    // Only spaces and tabs count; an all-blank text gives an empty view, which ParseNumber
    // rejects.
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// A whole decimal number, finite; nothing else may follow it.
bool ParseNumber(std::string_view s, double* value) {
    // from_chars takes no leading plus sign, so one is dropped here; a lone "+" then fails the
    // empty check.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    double v = 0.0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), v);
    // Rejects trailing text such as "12dB", and the infinity and NaN spellings from_chars can
    // parse; an exponent such as "1e3" passes.
    if (s.empty() || error != std::errc() || end != s.data() + s.size() || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

}  // namespace

bool VtAuBase::ParameterFromText(VstInt32 index, const char* text, float* plain) {
    if (!ValidParam(index) || !text || !plain) return false;
    const std::string_view s = Trimmed(text);
    const ParamInfo& row = Row(index);
    double value = 0.0;
    bool found = false;
    if (row.unit == kAudioUnitParameterUnit_Indexed) {
        CFArray* strings = nullptr;
        try {
            if (GetParameterValueStrings(kAudioUnitScope_Global,
                                         static_cast<AudioUnitParameterID>(index),
                                         &strings) == noErr &&
                strings) {
                char name[kCFStringBufferSize];
                // The scan stops at the first name that matches or the first null element.
                for (std::int32_t k = 0; !found; ++k) {
                    const CFType* element = CFArrayGetValueAtIndex(strings, k);
                    if (!element) break;
                    // Exact and case-sensitive against the trimmed text; the first matching
                    // position wins.
                    if (CopyString(dynamic_cast<const CFString*>(element), name) && s == name) {
                        value = k;
                        found = true;
                    }
                }
                CFRelease(strings);
            }
        } catch (...) {
            // A hook that could not make its array: numbers only.
        }
    } else if (row.unit == kAudioUnitParameterUnit_Boolean && (s == "On" || s == "Off")) {
        // Other texts, such as "1" or "on", fall through to the number parser.
        value = s == "On" ? 1.0 : 0.0;
        found = true;
    }
    // A name that matched skips the parser; an Indexed text that matches no name may still be a
    // number.
    if (!found && !ParseNumber(s, &value)) return false;
    // Written as a negation so NaN fails too; a matched name whose position lies outside min..max
    // is refused as well.
    if (!(value >= row.minValue && value <= row.maxValue)) return false;
    *plain = static_cast<float>(value);
    return true;
}

void VtAuBase::RestoreParameter(VstInt32 index, float plain) {
    if (ValidParam(index)) CurrentProgram().SetValue(index, plain);
}

// ---- Hooks ----

OSStatus VtAuBase::GetParameterValueStrings(AudioUnitScope, AudioUnitParameterID, CFArray**) {
    // Without value strings an Indexed display falls to its integer text and text input to numbers
    // only.
    return kAudioUnitErr_InvalidParameter;
}

OSStatus VtAuBase::GetProperty(AudioUnitPropertyID, AudioUnitScope, AudioUnitElement, void*) {
    return kAudioUnitErr_InvalidProperty;
}

OSStatus VtAuBase::GetPropertyInfo(AudioUnitPropertyID, AudioUnitScope, AudioUnitElement,
                                   std::uint32_t*, bool*) {
    return kAudioUnitErr_InvalidProperty;
}

OSStatus VtAuBase::SetProperty(AudioUnitPropertyID, AudioUnitScope, AudioUnitElement, const void*,
                               std::uint32_t) {
    return kAudioUnitErr_InvalidProperty;
}

OSStatus VtAuBase::AddPropertyListener(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc,
                                       void* userData) {
    // The first add reserves room for 32 records; the list grows only past that.
    if (listeners.empty()) listeners.reserve(32);
    listeners.push_back({id, proc, userData});
    return noErr;
}

OSStatus VtAuBase::RemovePropertyListener(AudioUnitPropertyID id,
                                          AudioUnitPropertyListenerProc proc) {
    // Walks backwards so an erase never shifts an entry still to be visited; every record with
    // that id and procedure goes, whatever its userData, and no match still answers noErr.
    for (std::size_t i = listeners.size(); i-- > 0;) {
        if (listeners[i].propertyID == id && listeners[i].procedure == proc)
            listeners.erase(listeners.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return noErr;
}
