// The number-to-text conversions of AudioEffect, for parameter displays.
#include <cmath>
#include <cstddef>
#include <cstring>

#include "vst2/audioeffect.h"

namespace {

// Writes s into text cut to maxLen characters and NUL-fills every byte up to
// and including text[maxLen]. A negative maxLen leaves no room: nothing is
// written.
void PutCut(char* text, VstInt32 maxLen, const char* s) noexcept {
    if (maxLen < 0) return;
    const auto room = static_cast<std::size_t>(maxLen);
    std::size_t n = std::strlen(s);
    if (n > room) n = room;
    std::memcpy(text, s, n);
    std::memset(text + n, 0, room - n + 1);
}

char Digit(double v) noexcept { return static_cast<char>('0' + static_cast<int>(v)); }

}  // namespace

void AudioEffect::dB2string(float value, char* text, VstInt32 maxLen) {
    if (value <= 0.0f) {
        PutCut(text, maxLen, "-oo");
        return;
    }
    float2string(static_cast<float>(20.0 * std::log10(static_cast<double>(value))), text, maxLen);
}

void AudioEffect::Hz2string(float samples, char* text, VstInt32 maxLen) {
    if (samples == 0.0f) {
        float2string(0.0f, text, maxLen);
        return;
    }
    float2string(getSampleRate() / samples, text, maxLen);
}

void AudioEffect::ms2string(float samples, char* text, VstInt32 maxLen) {
    float2string(static_cast<float>(static_cast<double>(samples) * 1000.0 /
                                    static_cast<double>(getSampleRate())),
                 text, maxLen);
}

// Eight characters: sign, integer digits, point, fraction digits, cut, not
// rounded. An integer part too wide for the budget (positive values from ten
// million, negative ones from minus one million) is shown as its exact digits
// without a point, still within eight characters, rather than losing its
// leading digits.
void AudioEffect::float2string(float value, char* text, VstInt32 maxLen) {
    double v = value;
    if (std::isnan(v)) {
        PutCut(text, maxLen, "NaN");
        return;
    }
    bool negative = false;
    int c = 0;
    if (v < 0.0) {
        negative = true;
        v = -v;
        c = 1;
        if (v > 9999999.0) {
            PutCut(text, maxLen, "Huge!");
            return;
        }
    } else if (v > 99999999.0) {
        PutCut(text, maxLen, "Huge!");
        return;
    }

    char digits[16];  // integer digits, right to left
    int numDigits = 0;
    double i = std::floor(v);
    digits[numDigits++] = Digit(std::fmod(i, 10.0));
    i *= 0.1;
    c += 2;
    while (i >= 1.0 && c < 8) {
        digits[numDigits++] = Digit(std::fmod(i, 10.0));
        i *= 0.1;
        c += 1;
    }
    const bool tooWide = i >= 1.0;
    while (i >= 1.0 && numDigits < 9) {
        digits[numDigits++] = Digit(std::fmod(i, 10.0));
        i *= 0.1;
    }

    char out[24];
    int n = 0;
    if (negative) out[n++] = '-';
    while (numDigits > 0) out[n++] = digits[--numDigits];
    if (tooWide) {
        out[n] = 0;
        PutCut(text, maxLen, out);
        return;
    }
    out[n++] = '.';
    if (c < 8) {
        const int fraction = 8 - c;
        double m = std::fmod(v, 1.0) * std::pow(10.0, fraction);
        for (int k = fraction - 1; k >= 0; --k) {
            if (m <= 0.0) {
                out[n + k] = '0';
            } else {
                out[n + k] = Digit(std::fmod(m, 10.0));
                m *= 0.1;
            }
        }
        n += fraction;
    }
    out[n] = 0;
    PutCut(text, maxLen, out);
}

// Whole numbers below one hundred million. Negative values of any size are
// shown with all their digits (the digit loop starts at 10^9 so that no
// digit overflows).
void AudioEffect::int2string(VstInt32 value, char* text, VstInt32 maxLen) {
    if (value >= 100000000) {
        PutCut(text, maxLen, "Huge!");
        return;
    }
    char out[16];
    int n = 0;
    long long v = value;
    if (v < 0) {
        out[n++] = '-';
        v = -v;
    }
    bool started = false;
    for (long long d = 1000000000LL; d >= 1; d /= 10) {
        const long long digit = v / d;
        v %= d;
        if (digit > 0) started = true;
        if (started) out[n++] = static_cast<char>('0' + digit);
    }
    if (!started) out[n++] = '0';
    out[n] = 0;
    PutCut(text, maxLen, out);
}
