#pragma once
// How the store file writes one value's data, on one line: `"text"` for a
// string the quoted form can carry, `dword:0000000a`, `hex:..` for binary data,
// `hex(7):..` and `hex(N):..` for every other type and for a string the quoted
// form cannot carry. Standard C++, for both platforms.
//
// In UTF-16, as zurcheck's plan shows values, which the console encodes once
// where it prints them; and in UTF-8, as the store file's writer puts it on
// its lines, made in the same one pass over the data.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace platform::registry_model {

std::u16string ValueNotation(DWORD type, const BYTE* data, std::size_t size);
// The same, appended to `out`: a caller writing many values reuses one buffer.
void AppendValueNotation(std::u16string& out, DWORD type, const BYTE* data, std::size_t size);
void AppendValueNotation(std::string& out, DWORD type, const BYTE* data, std::size_t size);

// `text` between quotes, a backslash before each backslash and quote, as the
// store file writes names and strings. An unpaired surrogate, which line text
// never holds, becomes U+FFFD.
void AppendQuotedText(std::u16string& out, std::u16string_view text);
void AppendQuotedText(std::string& out, std::u16string_view text);

// No control characters and no unpaired surrogates: text that a line can carry.
bool IsLineText(const char16_t* text, std::size_t length);
// A unit that line text holds whatever its neighbours: nearly every unit of a
// name, which lets a caller that reads the name anyway skip IsLineText.
inline bool IsPlainLineUnit(char16_t unit) { return unit >= 0x20 && unit < 0xD800; }

}  // namespace platform::registry_model
