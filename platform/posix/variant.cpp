// Text to unsigned 32-bit number, standing in for OLE Automation's conversion.
#include <cstdint>

#include "platform/text.h"

namespace platform {
namespace {

bool IsBlank(WCHAR unit) {
  return unit == u' ' || unit == u'\t' || unit == u'\r' || unit == u'\n';
}

// The value of `unit` as a digit of `radix`, or -1.
int DigitValue(WCHAR unit, int radix) {
  int value = -1;
  if (unit >= u'0' && unit <= u'9') value = unit - u'0';
  if (unit >= u'A' && unit <= u'F') value = unit - u'A' + 10;
  if (unit >= u'a' && unit <= u'f') value = unit - u'a' + 10;
  return value < radix ? value : -1;
}

}  // namespace

// Contract (locale and flags are ignored):
// - Blanks (space, tab, carriage return, line feed) may stand before and after
//   the number, nowhere else.
// - The number is one of:
//     decimal digits, optionally after one "+" or "-";
//     "&H" or "&h" followed by hexadecimal digits (either case);
//     "&O" or "&o" followed by octal digits.
//   At least one digit; leading zeros are allowed.
// - A negative number ("-" and a value other than 0) or one above 4294967295
//   gives DISP_E_OVERFLOW (0x8002000A).
// - Anything else, the empty text and a text of blanks only included, gives
//   DISP_E_TYPEMISMATCH (0x80020005).
// - On success *value holds the number and the result is S_OK; on failure
//   *value is left as it was.
HRESULT VarUI4FromStr(LPCWSTR text, LCID, ULONG, ULONG* value) {
  if (text == nullptr || value == nullptr) return E_INVALIDARG;
  LPCWSTR at = text;
  while (IsBlank(*at)) ++at;

  bool negative = false;
  int radix = 10;
  if (*at == u'+' || *at == u'-') {
    negative = *at == u'-';
    ++at;
  } else if (*at == u'&') {
    if (at[1] == u'H' || at[1] == u'h') {
      radix = 16;
    } else if (at[1] == u'O' || at[1] == u'o') {
      radix = 8;
    } else {
      return DISP_E_TYPEMISMATCH;
    }
    at += 2;
  }

  // Digits are checked to the end before the size is judged, so a long text
  // with a stray character is a mismatch, not an overflow.
  constexpr std::uint64_t kMax = 0xFFFFFFFFu;
  std::uint64_t number = 0;
  bool tooLarge = false;
  LPCWSTR digits = at;
  for (int digit; (digit = DigitValue(*at, radix)) >= 0; ++at) {
    number = number * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
    if (number > kMax) {
      tooLarge = true;
      number = kMax + 1;  // stays above the bound without wrapping
    }
  }
  if (at == digits) return DISP_E_TYPEMISMATCH;
  while (IsBlank(*at)) ++at;
  if (*at != 0) return DISP_E_TYPEMISMATCH;

  if (tooLarge || (negative && number != 0)) return DISP_E_OVERFLOW;
  *value = static_cast<ULONG>(number);
  return S_OK;
}

}  // namespace platform
