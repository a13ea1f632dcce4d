#pragma once
// Conversions between the tests' 8-bit texts and the tool's UTF-16 texts.

#include <filesystem>
#include <string>

// A path as the tool's UTF-16 text.
inline std::u16string WidePath(const std::filesystem::path& path) { return path.u16string(); }

// ASCII text widened unit by unit.
inline std::u16string WidenAscii(const std::string& text) {
  return std::u16string(text.begin(), text.end());
}
