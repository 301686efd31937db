/*
 * Fills fixed-size text fields so that each ends in NUL, with every unused unit zeroed.
 */
#include "vst3/text.h"

#include <cstring>

namespace vst3 {

void CopyText(char* field, std::size_t size, const char* text) noexcept {
    if (size == 0) return;
    // A null text copies nothing, leaving the field all NUL.
    const std::size_t n = text ? strnlen(text, size - 1) : 0;
    if (n > 0) std::memcpy(field, text, n);
    std::memset(field + n, 0, size - n);
}

void CopyText16(char16* field, const char* text) noexcept {
    constexpr std::size_t kUnits = 128;
    std::size_t n = 0;
    for (; text && n < kUnits - 1 && text[n] != 0; ++n)
        field[n] = static_cast<char16>(static_cast<unsigned char>(text[n]));
    for (; n < kUnits; ++n) field[n] = 0;
}

bool AsciiFromText16(const char16* text, char* ascii, std::size_t size) noexcept {
    constexpr std::size_t kUnits = 128;
    if (!text || !ascii) return false;
    // The loop stops at size bytes as well as at 128 units: with size 4, "abcd" fills all four
    // bytes without a NUL and answers false.
    for (std::size_t i = 0; i < kUnits && i < size; ++i) {
        if (text[i] >= 0x80) return false;
        ascii[i] = static_cast<char>(text[i]);
        if (text[i] == 0) return true;
    }
    return false;
}

}  // namespace vst3
