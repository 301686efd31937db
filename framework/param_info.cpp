/*
 * Maps parameter units to labels, converts one table row's values between the host's 0..1 scale
 * and plain units, and formats plain numbers as text. Each function reads only its arguments and
 * the constant label table.
 */
#include "framework/param_info.h"

#include <cmath>
#include <cstdio>

namespace {

// The units that have a label, one row each; every other code, known or
// not, has none.
struct UnitLabel {
    AudioUnitParameterUnit unit;
    const char* label;
};

// clang-format off
constexpr UnitLabel kUnitLabels[] = {
    {kAudioUnitParameterUnit_Percent, "%"},
    {kAudioUnitParameterUnit_Seconds, "seconds"},
    {kAudioUnitParameterUnit_Hertz, "Hz"},
    {kAudioUnitParameterUnit_Cents, "cents"},
    {kAudioUnitParameterUnit_Decibels, "dB"},
    {kAudioUnitParameterUnit_Pan, "L/R"},
    {kAudioUnitParameterUnit_BPM, "BPM"},
    {kAudioUnitParameterUnit_Beats, "beats"},
    {kAudioUnitParameterUnit_Milliseconds, "ms"},
};
// clang-format on

}  // namespace

// Linear scan of the nine rows; an unlisted code, such as Generic or 99, falls through to the
// empty label.
const char* ParameterUnitLabel(std::int32_t unit) noexcept {
    for (const UnitLabel& row : kUnitLabels) {
        if (row.unit == unit) return row.label;
    }
    return "";
}

double PlainFromNormalized(const ParamInfo& row, float normalized) noexcept {
    const double min = row.minValue;
    const double max = row.maxValue;
    const double x = normalized;
    switch (row.unit) {
        case kAudioUnitParameterUnit_Indexed:
        // Example: min 0, max 4, x 0.6 gives 2.4 + 0.5 = 2.9, floored to 2.
        case kAudioUnitParameterUnit_Beats: return std::floor(((max - min) * x + min) + 0.5);
        // Example: min 20, max 20000, x 0.5 gives 20 · 2^(0.5 · log2 1000) ≈ 632.5, and
        // NormalizedFromPlain maps 632.5 back to 0.5.
        case kAudioUnitParameterUnit_Hertz: return min * std::exp2(x * std::log2(max / min));
        default: return (max - min) * x + min;
    }
}

double NormalizedFromPlain(const ParamInfo& row, float plain) noexcept {
    const double min = row.minValue;
    const double max = row.maxValue;
    const double v = plain;
    if (row.unit == kAudioUnitParameterUnit_Hertz) return std::log(v / min) / std::log(max / min);
    if (min == max) return min;
    return (v - min) / (max - min);
}

int FormatParameterNumber(char* text, std::size_t size, float value) noexcept {
    const double v = value;
    // Chosen on the unrounded value: 9.9996 takes three decimals and prints 10.000.
    const char* format = v < 10.0 ? "%.3f" : v < 100.0 ? "%.2f" : v < 1000.0 ? "%.1f" : "%.0f";
    return std::snprintf(text, size, format, v);
}
