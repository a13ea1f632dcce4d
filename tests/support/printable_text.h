#pragma once
// A UTF-16 text for test output and comparison: printable ASCII as it is, any other
// unit as \uXXXX, so that two different texts never print alike.

#include <cstdio>
#include <string>
#include <string_view>

inline std::string PrintableText(std::u16string_view text) {
  std::string printable;
  for (const char16_t unit : text) {
    if (unit >= 0x20 && unit < 0x7F) {
      printable += static_cast<char>(unit);
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(unit));
      printable += escape;
    }
  }
  return printable;
}
