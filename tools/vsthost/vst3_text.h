// Texts as they cross the VST3 interface: UTF-16 fields of fixed size, and
// 16-byte IDs printed as hosts print them.
#pragma once

#include <cstddef>
#include <string>

#include "vst3/abi/base.h"

namespace vst3host {

// UTF-8 of the UTF-16 text up to its NUL or `units` code units, whichever
// comes first; an unpaired surrogate becomes U+FFFD.
std::string ToUtf8(const vst3::char16* text, std::size_t units);
template <std::size_t N>
std::string ToUtf8(const vst3::char16 (&field)[N]) {
    return ToUtf8(field, N);
}

// UTF-16 of UTF-8 text; a byte that starts no valid sequence becomes U+FFFD.
std::u16string ToUtf16(const std::string& text);

// An 8-bit field up to its NUL or its size, whichever comes first.
template <std::size_t N>
std::string FieldText(const char (&field)[N]) {
    std::size_t n = 0;
    while (n < N && field[n] != '\0') ++n;
    return std::string(field, n);
}

// The 32 upper-case hex digits of an ID's four words, the same text on
// every platform for the same ID (the words are read back in the
// platform's byte order).
std::string UidText(const char* id16);

}  // namespace vst3host
