#pragma once
// UTF-16 units and UTF-8 bytes of one character: what every conversion
// between the two needs, in standard C++ for both platforms.

#include <cstddef>
#include <span>
#include <string>

namespace platform {

// What an unpaired surrogate becomes where the text must be whole characters.
inline constexpr char32_t kReplacement = 0xFFFD;

inline bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
inline bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The code point of a surrogate pair.
inline char32_t CodePointOf(char32_t high, char32_t low) {
  return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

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

// The text of a string value's little-endian bytes, up to its first NUL.
inline std::u16string TextOfStringData(std::span<const unsigned char> data) {
  std::u16string text;
  for (std::size_t at = 0; at + 1 < data.size(); at += 2) {
    const auto unit = static_cast<char16_t>(data[at] | (data[at + 1] << 8));
    if (unit == 0) break;
    text += unit;
  }
  return text;
}

}  // namespace platform
