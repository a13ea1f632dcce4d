/*
 * Checks how a script's value clause turns into registry data, from hex digits and type letters up
 * to whole clauses run through WriteValue. The fixture seeds one key; Write parses a clause
 * against it and Stored reads the value back by a separate query, so a case is judged by the store
 * as well as by result code, token buffer and cursor. Write's last two parameters bring on
 * failures that do not come from the text: refused access and refused memory.
 */
#include "engine/value_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/reg_object.h"
#include "engine/script_parser.h"
#include "platform/allocation_hook.h"
#include "registry/registry_key.h"
#include "support/registry_dump.h"
#include "support/registry_keys.h"
#include "support/store_test.h"
#include "support/wide_text.h"

namespace {

namespace testing_hooks = platform::registry_testing;
using platform::HKEY_CURRENT_USER;

TEST(HexDigitValue, DigitsOfEitherCaseAndZeroForAnythingElse) {
  // The punctuation sits right beside the valid ranges: '/' and ':' around the digits, '@' and '`'
  // just before the letters. Since a non-digit gives 0, a caller cannot tell it from the digit
  // '0'.
  const struct {
    char16_t unit;
    int value;
  } cases[] = {
      {u'0', 0}, {u'9', 9},  {u'A', 10},     {u'F', 15}, {u'a', 10}, {u'f', 15},
      {u'G', 0}, {u'g', 0},  {u'/', 0},      {u':', 0},  {u'@', 0},  {u'`', 0},
      {u' ', 0}, {u'\0', 0}, {u'\xFF10', 0},  // a full-width digit is no digit
  };
  for (const auto& c : cases) EXPECT_EQ(HexDigitValue(c.unit), c.value) << int(c.unit);
}

TEST(ValueTypeFromLetter, WholeTokenInEitherCase) {
  const struct {
    const char16_t* token;
    bool found;
    VARTYPE kind;
  } cases[] = {
      {u"S", true, kStringKind},
      {u"s", true, kStringKind},
      {u"M", true, kMultiStringKind},
      {u"m", true, kMultiStringKind},
      {u"D", true, kNumberKind},
      {u"d", true, kNumberKind},
      {u"B", true, kBytesKind},
      {u"b", true, kBytesKind},
      {u"SZ", false, 0},
      {u"", false, 0},
      {u"X", false, 0},
      {u"S ", false, 0},
      {u"DWORD", false, 0},
      {u"5", false, 0},
      {u"=", false, 0},
      {u"s\u0301", false, 0},
  };
  for (const auto& c : cases) {
    // A marker that is no kind, to show that a letter not found leaves the output untouched.
    VARTYPE kind = 0x7777;
    EXPECT_EQ(ValueTypeFromLetter(c.token, &kind), c.found) << NarrowAscii(c.token);
    EXPECT_EQ(kind, c.found ? c.kind : 0x7777) << NarrowAscii(c.token);
  }
  // Compared with plain numbers, because the table above uses the names and would still pass if a
  // kind were renumbered.
  EXPECT_EQ(kStringKind, 8);
  EXPECT_EQ(kMultiStringKind, 0x4008);
  EXPECT_EQ(kNumberKind, 19);
  EXPECT_EQ(kBytesKind, 17);
}

// The caller's buffer takes only the token after the clause, so "=" in `token` means that token
// was never successfully read.
struct ClauseResult {
  HRESULT hr;
  std::string token;  // the caller's token buffer afterwards
  std::string rest;   // the text after the cursor
};

class WriteValueTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // Seeded after the base class has set up the store.
    SeedKey(HKEY_CURRENT_USER, u"k");
  }

  // Runs WriteValue on the text that follows the clause's "=" token.
  ClauseResult Write(const char16_t* valueName, std::u16string text,
                     platform::REGSAM access = platform::KEY_READ | platform::KEY_WRITE,
                     bool refuseHeap = false) {
    CRegistryKey key;
    EXPECT_EQ(key.OpenKey(HKEY_CURRENT_USER, u"k", access), 0);
    // Declared before the parser, which keeps working with its address, so that it is destroyed
    // after it.
    CRegObject registrar;
    CScriptParser parser(&registrar);
    parser.SetCursor(text.c_str());
    // The state a caller is in after reading the "=" token.
    WCHAR token[kTokenBufferUnits] = u"=";
    // Refusal covers the WriteValue call alone: the key is already open, and the strings for the
    // result are built after it is switched off.
    if (refuseHeap) platform::allocation_hook::FailEveryAllocation();
    const HRESULT hr = parser.WriteValue(key, valueName, token);
    platform::allocation_hook::StopFailing();
    return {hr, NarrowAscii(token), NarrowAscii(parser.Cursor())};
  }

  std::string Stored(const char16_t* valueName) {
    const QueriedValue value = ReadValue(HKEY_CURRENT_USER, u"k", valueName);
    // Any failed query counts as missing, whatever the reason.
    if (value.status != platform::ERROR_SUCCESS) return "missing";
    return FormatValueData(value.type, value.data.data(), static_cast<DWORD>(value.data.size()));
  }
};

TEST_F(WriteValueTest, ClausesOfEachKind) {
  // Numbers are stored low byte first, so 42 is 2a,00,00,00. In B, "zz" is two zero halves and
  // gives 00, while "abc" has an odd count and fails. In M, "a\0b" becomes a, NUL, b, NUL and a
  // final NUL, ten bytes in all. Of two backslashes before a zero the first is kept as text, and
  // only the second forms a pair with the zero.
  const struct {
    const char16_t* text;
    HRESULT hr;
    const char* stored;  // the value "v" afterwards
    const char* token;   // the caller's buffer afterwards
    // Shows how far parsing got: a bad type leaves the value token unread (" abc }"), while a
    // value that fails to convert has already been consumed (" }").
    const char* rest;
  } cases[] = {
      // S: the text and its terminator.
      {u" S abc }", S_OK, "\"abc\"", "}", ""},
      {u" S '' }", S_OK, "\"\"", "}", ""},
      {u" s 'a b' {", S_OK, "\"a b\"", "{", ""},
      {u" S 'it''s' x y", S_OK, "\"it's\"", "x", " y"},
      // D: whatever the number conversion accepts, its failure unchanged.
      {u" D 42 }", S_OK, "dword:2a,00,00,00", "}", ""},
      {u" d &Hff }", S_OK, "dword:ff,00,00,00", "}", ""},
      {u" D 4294967295 }", S_OK, "dword:ff,ff,ff,ff", "}", ""},
      {u" D -1 }", DISP_E_OVERFLOW, "missing", "=", " }"},
      {u" D 4294967296 }", DISP_E_OVERFLOW, "missing", "=", " }"},
      {u" D 12ab }", DISP_E_TYPEMISMATCH, "missing", "=", " }"},
      {u" D '' }", DISP_E_TYPEMISMATCH, "missing", "=", " }"},
      // B: two digits a byte, the first the high half; a non-digit counts 0.
      {u" B 0aFf }", S_OK, "hex:0a,ff", "}", ""},
      {u" b zz }", S_OK, "hex:00", "}", ""},
      {u" B '' }", S_OK, "hex:", "}", ""},
      {u" B abc }", E_FAIL, "missing", "=", " }"},
      // M: strings cut at each backslash-zero pair; the value ends at its
      // first empty string.
      {u" M a\\0b }", S_OK, "multi:61,00,00,00,62,00,00,00,00,00", "}", ""},
      {u" M a\\0 }", S_OK, "multi:61,00,00,00,00,00", "}", ""},
      {u" M a\\0\\0b }", S_OK, "multi:61,00,00,00,00,00", "}", ""},
      {u" M '' }", S_OK, "multi:00,00", "}", ""},
      {u" m \\\\0 }", S_OK, "multi:5c,00,00,00,00,00", "}", ""},
      {u" M a\\b }", S_OK, "multi:61,00,5c,00,62,00,00,00,00,00", "}", ""},
      // The type is judged before the value token is read.
      {u" SZ abc }", DISP_E_EXCEPTION, "missing", "=", " abc }"},
      {u" X abc }", DISP_E_EXCEPTION, "missing", "=", " abc }"},
      {u"", DISP_E_EXCEPTION, "missing", "=", ""},
      {u" S", DISP_E_EXCEPTION, "missing", "=", ""},
      {u" S 'abc", DISP_E_EXCEPTION, "missing", "=", ""},
      // A clause at the end of the text is written, then no token follows.
      {u" S abc", DISP_E_EXCEPTION, "\"abc\"", "=", ""},
  };
  for (const auto& c : cases) {
    // Without this a value "v" from the previous row would hide a "missing". The reset removes the
    // key as well, so it is seeded again.
    testing_hooks::ResetStore();
    SeedKey(HKEY_CURRENT_USER, u"k");
    const ClauseResult result = Write(u"v", c.text);
    const std::string text = NarrowAscii(c.text);
    EXPECT_EQ(result.hr, c.hr) << text;
    // Checked on failures too: the last row stores its value and still returns an error, so an
    // error does not mean that nothing was written.
    EXPECT_EQ(Stored(u"v"), c.stored) << text;
    EXPECT_EQ(result.token, c.token) << text;
    EXPECT_EQ(result.rest, c.rest) << text;
  }
}

TEST_F(WriteValueTest, NoValueNameWritesTheDefaultValue) {
  const ClauseResult result = Write(nullptr, u" S abc }");
  ASSERT_EQ(result.hr, S_OK);
  const QueriedValue value = ReadValue(HKEY_CURRENT_USER, u"k", nullptr);
  ASSERT_EQ(value.status, platform::ERROR_SUCCESS);
  EXPECT_EQ(value.type, platform::REG_SZ);
  EXPECT_EQ(value.data.size(), 8u);  // three units and the terminator
  // The full dump also shows that no other key or value was created; "@" stands for the default
  // value.
  EXPECT_EQ(RegistryDump(), "k\nk|@=\"abc\"\n");
}

TEST_F(WriteValueTest, LongValuesTakeTheHeapWithTheSameResult) {
  // 514 digits: 257 bytes, one more than the inside storage holds.
  std::u16string digits;
  std::string expected = "hex:";
  for (int i = 0; i < 257; ++i) {
    // Mixes upper and lower case in the input, while the formatted bytes are expected in lower
    // case.
    digits += i % 2 == 0 ? u"A5" : u"0f";
    expected += std::string(i == 0 ? "" : ",") + (i % 2 == 0 ? "a5" : "0f");
  }
  ClauseResult result = Write(u"v", u" B " + digits + u" }");
  EXPECT_EQ(result.hr, S_OK);
  EXPECT_EQ(Stored(u"v"), expected);

  // 200 units: more than the 126 that fit inside.
  std::u16string text(100, u'x');
  text += u"\\0" + std::u16string(98, u'y');
  result = Write(u"m", u" M " + text + u" }");
  EXPECT_EQ(result.hr, S_OK);
  const QueriedValue value = ReadValue(HKEY_CURRENT_USER, u"k", u"m");
  ASSERT_EQ(value.status, platform::ERROR_SUCCESS);
  EXPECT_EQ(value.type, platform::REG_MULTI_SZ);
  // The backslash-zero pair shrinks to one NUL: 100 units and a NUL, 98 units and a NUL, then the
  // closing NUL, 201 units or 402 bytes.
  EXPECT_EQ(value.data.size(), (101u + 99u + 1u) * 2u);
}

TEST_F(WriteValueTest, AHeapRefusalIsAResultNotAnException) {
  const struct {
    const char16_t* letter;
    HRESULT hr;
  } cases[] = {
      {u"B", E_FAIL},
      {u"M", E_OUTOFMEMORY},
  };
  for (const auto& c : cases) {
    // 600 units exceed the inside storage for both kinds: 300 bytes for B, 600 units for M. The
    // count has to be even, since an odd number of digits also gives E_FAIL and would hide whether
    // memory was the cause.
    const std::u16string text =
        std::u16string(u" ") + c.letter + u" " + std::u16string(600, u'a') + u" }";
    const ClauseResult result =
        Write(u"v", text, platform::KEY_READ | platform::KEY_WRITE, /*refuseHeap=*/true);
    EXPECT_EQ(result.hr, c.hr) << NarrowAscii(c.letter);
    EXPECT_EQ(Stored(u"v"), "missing") << NarrowAscii(c.letter);
    EXPECT_EQ(result.token, "=") << NarrowAscii(c.letter);
  }
}

TEST_F(WriteValueTest, AWriteRefusedThroughAReadOnlyKey) {
  const ClauseResult result = Write(u"v", u" S abc }", platform::KEY_READ);
  // The registry's own status comes back wrapped as an HRESULT and is not replaced by a general
  // error.
  EXPECT_EQ(result.hr, HRESULT_FROM_WIN32(platform::ERROR_ACCESS_DENIED));
  EXPECT_EQ(Stored(u"v"), "missing");
  // The token after the clause is not read.
  EXPECT_EQ(result.token, "=");
  // The value token was consumed before the write was tried, so only the rest of the text remains.
  EXPECT_EQ(result.rest, " }");
}

}  // namespace
