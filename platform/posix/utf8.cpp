/*
 * Converts UTF-16 to UTF-8 and back, each in one forward pass. AppendUtf8 keeps what the string
 * already holds and adds to it, while DecodeUtf8 overwrites it and checks each sequence in full
 * before storing its units. After a false result the string holds unfinished output that callers
 * must not use.
 */
#include "platform/posix/utf8.h"

namespace platform::posix {
namespace {

void AppendCodePoint(std::string& out, char32_t c) {
  char bytes[4];
  out.append(bytes, static_cast<std::size_t>(PutCodePoint(c, bytes) - bytes));
}

}  // namespace

bool AppendUtf8(std::string& out, const WCHAR* text, std::size_t units, bool strict) {
  for (std::size_t i = 0; i < units; ++i) {
    // A run of ASCII, most of a store file, in one step.
    if (text[i] < 0x80) {
      std::size_t end = i + 1;
      while (end < units && text[end] < 0x80) ++end;
      const std::size_t start = out.size();
      out.resize(start + (end - i));
      for (std::size_t k = i; k < end; ++k) out[start + (k - i)] = static_cast<char>(text[k]);
      // The loop's own increment then lands on end, the first unit after the run.
      i = end - 1;
      continue;
    }
    char32_t c = text[i];
    if (IsHighSurrogate(c) && i + 1 < units && IsLowSurrogate(text[i + 1])) {
      // Each half carries 10 bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
      if (strict) return false;
      c = kReplacement;
    }
    AppendCodePoint(out, c);
  }
  return true;
}

bool DecodeUtf8(std::string_view bytes, std::u16string& out) {
  // Never more UTF-16 units than UTF-8 bytes: written in place, then cut to size.
  out.resize(bytes.size());
  char16_t* const units = out.data();
  std::size_t count = 0;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      units[count++] = lead;
      ++i;
      continue;
    }
    int trail = 0;
    char32_t c = 0;
    char32_t smallest = 0;
    // Leads C0 and C1 could only begin overlong forms, and 80 to BF are continuation bytes, so
    // they fail below.
    if (lead >= 0xC2 && lead <= 0xDF) {
      trail = 1, c = lead & 0x1F, smallest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      trail = 2, c = lead & 0x0F, smallest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      trail = 3, c = lead & 0x07, smallest = 0x10000;
    } else {
      return false;
    }
    if (bytes.size() - i <= static_cast<std::size_t>(trail)) return false;
    for (int k = 1; k <= trail; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      c = (c << 6) | (next & 0x3F);
    }
    // E0 80 80 gives 0, under its smallest 0x800; ED A0 80 gives the surrogate D800; F4 90 80 80
    // gives 0x110000.
    if (c < smallest || c > 0x10FFFF || IsHighSurrogate(c) || IsLowSurrogate(c)) return false;
    if (c < 0x10000) {
      units[count++] = static_cast<char16_t>(c);
    } else {
      // The reverse split: 0x1F600 leaves 0xF600, whose upper bits 0x3D and lower bits 0x200 give
      // D83D DE00.
      c -= 0x10000;
      units[count++] = static_cast<char16_t>(0xD800 + (c >> 10));
      units[count++] = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    }
    i += static_cast<std::size_t>(trail) + 1;
  }
  out.resize(count);
  return true;
}

}  // namespace platform::posix
