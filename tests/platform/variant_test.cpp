/*
 * Runs a table of texts through the conversion to an unsigned 32-bit number and checks both the
 * result code and the output. Decimal digits may carry a sign, &H and &O start hex and octal, and
 * blanks are allowed only around the whole. Malformed text outranks size: a far too long number is
 * an overflow, but with an x after it a type mismatch.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/hresult.h"
#include "platform/text.h"
#include "support/wide_text.h"

namespace {

// The limits sit side by side: &O37777777777 is 2^32 - 1 and passes, while &O40000000000 is 4 *
// 8^10 = 2^32 and overflows.
TEST(VarUI4FromStr, AcceptedAndRejectedTexts) {
  const struct {
    const char16_t* text;
    HRESULT hr;
    // Compared only when hr is S_OK; the 0 in the failing rows is never looked at.
    ULONG value;
  } cases[] = {
      {u"0", S_OK, 0},
      {u"42", S_OK, 42},
      {u"007", S_OK, 7},
      {u"+42", S_OK, 42},
      {u"  42\t", S_OK, 42},
      {u"\r\n 42 \n", S_OK, 42},
      {u"4294967295", S_OK, 4294967295u},
      {u"&H0", S_OK, 0},
      {u"&Hff", S_OK, 255},
      {u"&hFfFf", S_OK, 65535},
      {u"&HFFFFFFFF", S_OK, 4294967295u},
      {u"&H00000000FFFFFFFF", S_OK, 4294967295u},
      {u"&O17", S_OK, 15},
      {u"&o37777777777", S_OK, 4294967295u},
      {u" &H10 ", S_OK, 16},
      {u"-0", S_OK, 0},
      // Negative or too large.
      {u"-1", DISP_E_OVERFLOW, 0},
      {u"-4294967296", DISP_E_OVERFLOW, 0},
      {u"4294967296", DISP_E_OVERFLOW, 0},
      {u"99999999999999999999999", DISP_E_OVERFLOW, 0},
      {u"&H100000000", DISP_E_OVERFLOW, 0},
      {u"&O40000000000", DISP_E_OVERFLOW, 0},
      // Anything else.
      {u"", DISP_E_TYPEMISMATCH, 0},
      {u"   ", DISP_E_TYPEMISMATCH, 0},
      {u"+", DISP_E_TYPEMISMATCH, 0},
      {u"-", DISP_E_TYPEMISMATCH, 0},
      {u"++1", DISP_E_TYPEMISMATCH, 0},
      {u"+ 1", DISP_E_TYPEMISMATCH, 0},
      {u"1 2", DISP_E_TYPEMISMATCH, 0},
      {u"12ab", DISP_E_TYPEMISMATCH, 0},
      {u"1.5", DISP_E_TYPEMISMATCH, 0},
      {u"0x10", DISP_E_TYPEMISMATCH, 0},
      {u"&H", DISP_E_TYPEMISMATCH, 0},
      {u"&Hfg", DISP_E_TYPEMISMATCH, 0},
      {u"&O8", DISP_E_TYPEMISMATCH, 0},
      {u"&X10", DISP_E_TYPEMISMATCH, 0},
      {u"+&H10", DISP_E_TYPEMISMATCH, 0},
      {u"\x0661", DISP_E_TYPEMISMATCH, 0},  // a digit of another script
      {u"99999999999999999999999x", DISP_E_TYPEMISMATCH, 0},
      {u"\v1", DISP_E_TYPEMISMATCH, 0},
  };
  for (const auto& c : cases) {
    // No row expects 12345, so a call that writes on failure, or writes nothing on success, shows
    // up.
    ULONG value = 12345;
    EXPECT_EQ(platform::VarUI4FromStr(c.text, 0, 0, &value), c.hr) << NarrowAscii(c.text);
    // A failure leaves the number as it was.
    EXPECT_EQ(value, c.hr == S_OK ? c.value : 12345u) << NarrowAscii(c.text);
  }
}

}  // namespace
