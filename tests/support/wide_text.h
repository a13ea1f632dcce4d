#pragma once
// Conversions between the tests' 8-bit texts and the tool's UTF-16 texts.

#include <filesystem>
#include <string>
#include <string_view>

// A path as the tool's UTF-16 text.
inline std::u16string WidePath(const std::filesystem::path& path) { return path.u16string(); }

// ASCII text widened unit by unit.
inline std::u16string WidenAscii(std::string_view text) {
  return std::u16string(text.begin(), text.end());
}

// UTF-16 text for a test's messages: ASCII as it is, any other unit as '?'.
inline std::string NarrowAscii(std::u16string_view text) {
  std::string narrow;
  for (char16_t unit : text) narrow += unit < 0x80 ? static_cast<char>(unit) : '?';
  return narrow;
}
