// The interface's fixed-size text fields: 8-bit fields of the factory's
// records and the 128-unit UTF-16 strings of buses and parameters. Every
// function here is [any host thread]: none blocks, allocates or keeps state.
#pragma once

#include <cstddef>

#include "vst3/abi/base.h"

namespace vst3 {

// Copies text into a field of `size` bytes, cut to size - 1 bytes, the rest
// of the field NUL.
void CopyText(char* field, std::size_t size, const char* text) noexcept;
template <std::size_t N>
void CopyText(char (&field)[N], const char* text) noexcept {
    CopyText(field, N, text);
}

// Widens 8-bit text into a String128: each byte one unit (the project's texts
// are ASCII), cut to 127 units, the rest NUL.
void CopyText16(char16* field, const char* text) noexcept;

// Narrows a NUL-terminated UTF-16 text of at most 127 units into `ascii`
// (size bytes). False, with nothing promised about `ascii`, when a unit is
// not ASCII, no NUL comes within 128 units or the text does not fit.
bool AsciiFromText16(const char16* text, char* ascii, std::size_t size) noexcept;

}  // namespace vst3
