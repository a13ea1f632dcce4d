/*
 * Checks how a registry value's type and bytes become one piece of text. A table runs each case
 * through both the function that returns the text and the one that appends it to a line, and both
 * must agree. A string is quoted only if the quoted form can give back its exact bytes; otherwise
 * it falls back to hex bytes with the type number in front.
 */
#include "platform/registry_model/value_notation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace platform;
using registry_model::ValueNotation;
using Bytes = std::vector<BYTE>;

// Copies the units in the machine's own byte order, so the expected hex, low byte first, holds on
// a little-endian host. The terminator comes on top of any NUL already in the text: "a" gives 61
// 00 00 00, and a\0b\0 ends in two NUL units.
Bytes Utf16Bytes(std::u16string_view text, bool terminated = true) {
  Bytes bytes(text.size() * 2);
  if (!text.empty()) std::memcpy(bytes.data(), text.data(), bytes.size());
  if (terminated) bytes.insert(bytes.end(), {0, 0});
  return bytes;
}

TEST(ValueNotation, EachTypeInTheFormTheStoreFileWrites) {
  const struct {
    const char* situation;
    DWORD type;
    Bytes data;
    // UTF-8 text. Four bytes of type 4 read as a little-endian number, so 0a 00 00 00 is 0000000a;
    // type 3 leaves its number out, and other type numbers are in hex.
    std::string expected;
  } cases[] = {
      {"text", 1, Utf16Bytes(u"C:\\x \"y\""), R"("C:\\x \"y\"")"},
      {"empty text", 1, Utf16Bytes(u""), R"("")"},
      {"beyond ASCII", 1, Utf16Bytes(u"\u00e9\u4e2d\U0001F600"),
       "\"\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\""},
      {"a control character", 1, Utf16Bytes(u"a\nb"), "hex(1):61,00,0a,00,62,00,00,00"},
      {"an embedded NUL", 1, Utf16Bytes(std::u16string(u"a\0b", 3)),
       "hex(1):61,00,00,00,62,00,00,00"},
      {"no terminator", 1, Utf16Bytes(u"a", false), "hex(1):61,00"},
      {"an odd size", 1, Bytes{'a', 0, 0}, "hex(1):61,00,00"},
      {"a last unit that is no NUL", 1, Bytes{'a', 0, 0, 1}, "hex(1):61,00,00,01"},
      {"no data", 1, Bytes{}, "hex(1):"},
      {"an unpaired surrogate", 1, Utf16Bytes(u"\xDC00"), "hex(1):00,dc,00,00"},
      {"a high surrogate last, after text", 1, Utf16Bytes(u"ab\xD800"),
       "hex(1):61,00,62,00,00,d8,00,00"},
      {"number", 4, Bytes{0x0a, 0, 0, 0}, "dword:0000000a"},
      {"number of another size", 4, Bytes{1, 2}, "hex(4):01,02"},
      {"number longer than four bytes", 4, Bytes{1, 2, 3, 4, 5}, "hex(4):01,02,03,04,05"},
      {"binary", 3, Bytes{0, 0xab, 0xff}, "hex:00,ab,ff"},
      {"empty binary", 3, Bytes{}, "hex:"},
      {"multi-string", 7, Utf16Bytes(std::u16string(u"a\0b\0", 4)),
       "hex(7):61,00,00,00,62,00,00,00,00,00"},
      {"expandable text", 2, Utf16Bytes(u"%A%"), "hex(2):25,00,41,00,25,00,00,00"},
      {"no type", 0, Bytes{}, "hex(0):"},
      {"a large type", 0x12345, Bytes{9}, "hex(12345):09"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ValueNotation(c.type, c.data.data(), c.data.size()), c.expected) << c.situation;
    // Appended after a value's name, as the store file writer does: a string
    // found unquotable part way through leaves the name as it was.
    std::string line = "\"v\"=";
    registry_model::AppendValueNotation(line, c.type, c.data.data(), c.data.size());
    EXPECT_EQ(line, "\"v\"=" + c.expected) << c.situation;
  }
}

TEST(ValueNotation, QuotedTextEscapesOnlyBackslashesAndQuotes) {
  std::string out = "=";
  // Only the first two characters gain a backslash; the u-umlaut comes out as the UTF-8 bytes C3
  // BC.
  registry_model::AppendQuotedText(out, u"\\\"[]@=\u00fc");
  EXPECT_EQ(out, "=\"\\\\\\\"[]@=\xC3\xBC\"");
}

}  // namespace
