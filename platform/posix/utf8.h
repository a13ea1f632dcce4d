#pragma once
// UTF-16 <-> UTF-8 for what the stand-ins hand to the system: paths and
// console output.

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace platform::posix {

// What an unpaired surrogate becomes where the text must be whole characters.
inline constexpr char32_t kReplacement = 0xFFFD;

inline bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
inline bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Writes the UTF-8 form of the code point `c`, one to four bytes, at `out`;
// returns the end of what it wrote.
inline char* PutCodePoint(char32_t c, char* out) {
  if (c < 0x80) {
    *out++ = static_cast<char>(c);
    return out;
  }
  if (c < 0x800) {
    *out++ = static_cast<char>(0xC0 | (c >> 6));
  } else if (c < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (c >> 12));
    *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (c >> 18));
    *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  }
  *out++ = static_cast<char>(0x80 | (c & 0x3F));
  return out;
}

// Appends the UTF-8 form of `units` UTF-16 units. An unpaired surrogate
// becomes U+FFFD, or fails the conversion (false) when `strict` is set.
bool AppendUtf8(std::string& out, const WCHAR* text, std::size_t units, bool strict);

// Replaces `out` with the UTF-16 form of UTF-8 bytes; false for bytes that
// are not UTF-8 (no overlong forms, no encoded surrogates, nothing past U+10FFFF).
bool DecodeUtf8(std::string_view bytes, std::u16string& out);

}  // namespace platform::posix
