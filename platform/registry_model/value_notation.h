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
#include "platform/unicode.h"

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

// The same UTF-8 forms written in place, for a writer that makes room for
// them first and so appends nothing unit by unit.
//
// The most bytes the quoted form of `units` units takes: three a unit (an
// escaped one takes two, a pair four) and the quotes.
constexpr std::size_t QuotedTextRoom(std::size_t units) { return 3 * units + 2; }
// Writes the quoted form of `text` at `at`, which has QuotedTextRoom bytes;
// returns its end.
char* PutQuotedText(char* at, std::u16string_view text);
// The most bytes PutInlineNotation writes for data of this type and size.
std::size_t InlineNotationRoom(DWORD type, std::size_t size);
// Writes the notation of a value that is one item, a quoted string or a
// dword, at `at`, which has InlineNotationRoom bytes, and returns its end;
// null for a value that AppendValueNotation writes as a hex list.
char* PutInlineNotation(char* at, DWORD type, const BYTE* data, std::size_t size);

// A unit that line text holds whatever its neighbours: nearly every unit of a
// name, which lets a caller that reads the name anyway skip IsLineText.
inline bool IsPlainLineUnit(char16_t unit) { return unit >= 0x20 && unit < 0xD800; }

// No control characters and no unpaired surrogates: text that a line can carry.
// Inline: the stand-in asks it of every name a registry call takes.
inline bool IsLineText(const char16_t* text, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    const char16_t unit = text[i];
    if (IsPlainLineUnit(unit)) continue;
    if (unit < 0x20) return false;
    if (IsHighSurrogate(unit)) {
      if (i + 1 == length || !IsLowSurrogate(text[i + 1])) return false;
      ++i;
    } else if (IsLowSurrogate(unit)) {
      return false;
    }
  }
  return true;
}

}  // namespace platform::registry_model
