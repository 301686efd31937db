/*
 * Converts text between the UTF-16 of VST3 fields and UTF-8, and prints 16-byte IDs as hex. ToUtf8
 * joins surrogate pairs and hands each code point to AppendUtf8. ToUtf16 decodes UTF-8 sequences
 * and re-encodes those above U+FFFF as pairs. Both turn what they cannot decode into U+FFFD
 * instead of failing, so any input yields a string.
 */
#include "vst3_text.h"

#include <cstdint>
#include <cstdio>

namespace vst3host {
namespace {

// Encodes one code point as 1 to 4 bytes, the lead byte's high bits giving the count; e.g. U+20AC
// takes the third branch: 0xE2 0x82 0xAC.
void AppendUtf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

constexpr std::uint32_t kReplacement = 0xFFFD;

}  // namespace

std::string ToUtf8(const vst3::char16* text, std::size_t units) {
    std::string out;
    if (!text) return out;
    for (std::size_t i = 0; i < units && text[i] != 0; ++i) {
        const std::uint32_t u = text[i];
        // A high surrogate counts as a pair only when a low one follows within units; e.g. 0xD83D
        // 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600, and i then skips the low unit.
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < units && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (text[i + 1] - 0xDC00u));
            ++i;
        } else if (u >= 0xD800 && u < 0xE000) {
            AppendUtf8(out, kReplacement);
        } else {
            AppendUtf8(out, u);
        }
    }
    return out;
}

std::u16string ToUtf16(const std::string& text) {
    std::u16string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        const std::size_t length = b < 0x80         ? 1
                                   : (b >> 5) == 6  ? 2
                                   : (b >> 4) == 14 ? 3
                                   : (b >> 3) == 30 ? 4
                                                    : 0;
        std::uint32_t c = length == 1   ? b
                          : length == 2 ? b & 0x1Fu
                          : length == 3 ? b & 0x0Fu
                                        : b & 0x07u;
        bool valid = length > 0 && i + length <= text.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3Fu);
        }
        // A bad lead byte, a truncated sequence or a bad continuation byte consumes only one byte,
        // so the next byte is retried as a fresh start; surrogate values and values above U+10FFFF
        // are rejected the same way.
        if (!valid || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) {
            out += static_cast<char16_t>(kReplacement);
            ++i;
            continue;
        }
        if (c >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
        i += length;
    }
    return out;
}

std::string UidText(const char* id16) {
    const auto* b = reinterpret_cast<const unsigned char*>(id16);
    // The first three words follow the platform's byte order and the last two are always read
    // big-endian; with bytes 01 02 03 04 first, Windows prints 04030201 and other platforms
    // 01020304.
    const auto word = [b](int at, int bytes, bool little) {
        std::uint32_t w = 0;
        for (int k = 0; k < bytes; ++k)
            w |= static_cast<std::uint32_t>(b[at + k]) << (8 * (little ? k : bytes - 1 - k));
        return w;
    };
#if defined(_WIN32)
    const bool little = true;
#else
    const bool little = false;
#endif
    char text[40];
    std::snprintf(text, sizeof text, "%08X%04X%04X%08X%08X", word(0, 4, little), word(4, 2, little),
                  word(6, 2, little), word(8, 4, false), word(12, 4, false));
    return text;
}

}  // namespace vst3host
