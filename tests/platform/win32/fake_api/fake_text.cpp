// Code pages, comparison, character steps, number parsing and the bounded copies, each
// checking the arguments that its documentation asks for.

#include <cstring>

#include "fake_state.h"

namespace win32_fake {
namespace {

using detail::TextOf;
using detail::Violation;

UserLanguage userLanguage = UserLanguage::kEnglish;

// The thread's code page: 1252 as on a Western European system, or UTF-8 where the user
// chose it for programs that are not Unicode. CP_ACP is the same in the fake.
constexpr UINT kWesternCodePage = 1252;
UINT threadCodePage = kWesternCodePage;

// The documentation promises nothing about the room beyond the units written: the fake
// fills it with this, so that a caller who reads past the count it was given reads text
// that no script holds.
constexpr char16_t kBeyondTheCount = u'}';

// Code page 1252 in 0x80..0x9F; 0 where the page has no character (the byte then becomes
// the control character of the same value, as the system converts it).
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char16_t FromWindows1252(unsigned char byte) {
  if (byte < 0x80 || byte >= 0xA0) return byte;
  const char16_t unit = kWindows1252High[byte - 0x80];
  return unit != 0 ? unit : byte;
}

// Decodes UTF-8; an ill-formed sequence becomes U+FFFD, or fails the whole conversion.
bool FromUtf8(std::string_view bytes, bool failOnInvalid, std::u16string& units) {
  for (std::size_t i = 0; i < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    std::size_t length = lead < 0x80                   ? 1
                         : lead >= 0xF0 && lead < 0xF5 ? 4
                         : lead >= 0xE0 && lead < 0xF0 ? 3
                         : lead >= 0xC2 && lead < 0xE0 ? 2
                                                       : 0;
    std::uint32_t code = length == 1   ? lead
                         : length == 2 ? lead & 0x1F
                         : length == 3 ? lead & 0x0F
                                       : lead & 0x07;
    bool valid = length != 0 && i + length <= bytes.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      valid = (next & 0xC0) == 0x80;
      code = (code << 6) | (next & 0x3F);
    }
    valid = valid && !(length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) &&
            !(length == 4 && (code < 0x10000 || code > 0x10FFFF));
    if (!valid) {
      if (failOnInvalid) return false;
      units += char16_t{0xFFFD};
      ++i;
      continue;
    }
    if (code >= 0x10000) {
      units += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
      units += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      units += static_cast<char16_t>(code);
    }
    i += length;
  }
  return true;
}

// The lower case as the user's language has it: Turkish and Azeri pair I with dotless ı
// and İ with i, every other language I with i.
char16_t Lowered(char16_t unit) {
  if (userLanguage == UserLanguage::kTurkish) {
    if (unit == u'I') return 0x0131;
    if (unit == 0x0130) return u'i';
  }
  if (unit >= u'A' && unit <= u'Z') return static_cast<char16_t>(unit + 0x20);
  if (unit >= 0xC0 && unit <= 0xDE && unit != 0xD7) return static_cast<char16_t>(unit + 0x20);
  return unit;
}

int ThreeWay(const std::u16string& left, const std::u16string& right) {
  return left < right ? -1 : left == right ? 0 : 1;
}

bool IsBlank(wchar_t unit) {
  return unit == L' ' || unit == L'\t' || unit == L'\r' || unit == L'\n';
}

int DigitValue(wchar_t unit, int radix) {
  int value = -1;
  if (unit >= L'0' && unit <= L'9') value = unit - L'0';
  if (unit >= L'A' && unit <= L'F') value = unit - L'A' + 10;
  if (unit >= L'a' && unit <= L'f') value = unit - L'a' + 10;
  return value < radix ? value : -1;
}

constexpr errno_t kInvalidArgument = 22;  // EINVAL
constexpr errno_t kOutOfRange = 34;       // ERANGE
constexpr errno_t kTruncated = 80;        // STRUNCATE
constexpr rsize_t kTruncate = static_cast<rsize_t>(-1);

}  // namespace

namespace detail {

void ResetText() {
  userLanguage = UserLanguage::kEnglish;
  threadCodePage = kWesternCodePage;
}

}  // namespace detail

void SetUserLanguage(UserLanguage language) { userLanguage = language; }

void SetThreadCodePage(ThreadCodePage codePage) {
  threadCodePage = codePage == ThreadCodePage::kUtf8 ? CP_UTF8 : kWesternCodePage;
}

}  // namespace win32_fake

using namespace win32_fake;

// Returns the units written; a positive input length converts exactly that many bytes, so
// the output ends with a NUL only if the input's NUL was among them.
int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCCH lpMultiByteStr, int cbMultiByte,
                        LPWSTR lpWideCharStr, int cchWideChar) {
  constexpr std::string_view call = "MultiByteToWideChar";
  const auto fail = [](DWORD error) {
    detail::SetError(error);
    return 0;
  };
  if (lpMultiByteStr == nullptr || cbMultiByte == 0 || cchWideChar < 0 ||
      (lpWideCharStr == nullptr && cchWideChar > 0)) {
    Violation(call, "invalid arguments (no input, a zero input length or no output room)");
    return fail(ERROR_INVALID_PARAMETER);
  }
  if (lpWideCharStr != nullptr && static_cast<const void*>(lpWideCharStr) == lpMultiByteStr) {
    Violation(call, "input and output are the same buffer");
  }
  const UINT codePage = CodePage == CP_ACP || CodePage == CP_THREAD_ACP ? threadCodePage : CodePage;
  if (codePage != kWesternCodePage && codePage != CP_UTF8) {
    Violation(call, "a code page the fake does not model");
    return fail(ERROR_INVALID_PARAMETER);
  }
  if ((dwFlags & ~MB_ERR_INVALID_CHARS) != 0 ||
      (codePage == CP_UTF8 && dwFlags != 0 && dwFlags != MB_ERR_INVALID_CHARS)) {
    Violation(call, "flags that the code page does not take");
    return fail(ERROR_INVALID_FLAGS);
  }
  const std::size_t length =
      cbMultiByte < 0 ? std::strlen(lpMultiByteStr) + 1 : static_cast<std::size_t>(cbMultiByte);
  const std::string_view bytes(lpMultiByteStr, length);
  std::u16string units;
  if (codePage == CP_UTF8) {
    if (!FromUtf8(bytes, (dwFlags & MB_ERR_INVALID_CHARS) != 0, units)) {
      return fail(ERROR_NO_UNICODE_TRANSLATION);
    }
  } else {
    for (const char byte : bytes) units += FromWindows1252(static_cast<unsigned char>(byte));
  }
  if (cchWideChar == 0) return static_cast<int>(units.size());
  if (units.size() > static_cast<std::size_t>(cchWideChar)) return fail(ERROR_INSUFFICIENT_BUFFER);
  for (std::size_t i = 0; i < units.size(); ++i) lpWideCharStr[i] = static_cast<wchar_t>(units[i]);
  for (std::size_t i = units.size(); i < static_cast<std::size_t>(cchWideChar); ++i) {
    lpWideCharStr[i] = static_cast<wchar_t>(kBeyondTheCount);
  }
  return static_cast<int>(units.size());
}

// Only UTF-8 is modelled, the one code page the layer writes.
int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWCH lpWideCharStr, int cchWideChar,
                        LPSTR lpMultiByteStr, int cbMultiByte, LPCCH lpDefaultChar,
                        LPBOOL lpUsedDefaultChar) {
  constexpr std::string_view call = "WideCharToMultiByte";
  const auto fail = [](DWORD error) {
    detail::SetError(error);
    return 0;
  };
  if (CodePage != CP_UTF8) {
    Violation(call, "a code page the fake does not model");
    return fail(ERROR_INVALID_PARAMETER);
  }
  if (dwFlags != 0 && dwFlags != WC_ERR_INVALID_CHARS) {
    Violation(call, "CP_UTF8 takes no flags but WC_ERR_INVALID_CHARS");
    return fail(ERROR_INVALID_FLAGS);
  }
  if (lpDefaultChar != nullptr || lpUsedDefaultChar != nullptr) {
    Violation(call, "CP_UTF8 takes no default character");
    return fail(ERROR_INVALID_PARAMETER);
  }
  if (lpWideCharStr == nullptr || cchWideChar == 0 || cbMultiByte < 0 ||
      (lpMultiByteStr == nullptr && cbMultiByte > 0)) {
    Violation(call, "invalid arguments (no input, a zero input length or no output room)");
    return fail(ERROR_INVALID_PARAMETER);
  }
  std::u16string units;
  if (cchWideChar < 0) {
    units = TextOf(lpWideCharStr);
    units += char16_t{0};
  } else {
    for (int i = 0; i < cchWideChar; ++i) units += static_cast<char16_t>(lpWideCharStr[i]);
  }
  if (dwFlags == WC_ERR_INVALID_CHARS) {
    for (std::size_t i = 0; i < units.size(); ++i) {
      const bool high = units[i] >= 0xD800 && units[i] <= 0xDBFF;
      const bool low = units[i] >= 0xDC00 && units[i] <= 0xDFFF;
      if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
        ++i;
      } else if (high || low) {
        return fail(ERROR_NO_UNICODE_TRANSLATION);
      }
    }
  }
  const std::string bytes = detail::Utf8(units);  // a lone surrogate becomes U+FFFD
  if (cbMultiByte == 0) return static_cast<int>(bytes.size());
  if (bytes.size() > static_cast<std::size_t>(cbMultiByte)) return fail(ERROR_INSUFFICIENT_BUFFER);
  std::memcpy(lpMultiByteStr, bytes.data(), bytes.size());
  return static_cast<int>(bytes.size());
}

// As the user's language compares without regard to case: in Turkish "file_extension" and
// "FILE_EXTENSION" are two words (the capital of i is İ), in English one. The linguistic
// order in which Windows sorts is not modelled: only whether two names are the same matters
// to the layer.
int lstrcmpiW(LPCWSTR lpString1, LPCWSTR lpString2) {
  std::u16string left = TextOf(lpString1);
  std::u16string right = TextOf(lpString2);
  for (char16_t& unit : left) unit = Lowered(unit);
  for (char16_t& unit : right) unit = Lowered(unit);
  return ThreeWay(left, right);
}

// Unit by unit; with bIgnoreCase, folded to upper case as the file system does, whatever the
// user's language.
int CompareStringOrdinal(LPCWCH lpString1, int cchCount1, LPCWCH lpString2, int cchCount2,
                         BOOL bIgnoreCase) {
  if (lpString1 == nullptr || lpString2 == nullptr ||
      (bIgnoreCase != TRUE && bIgnoreCase != FALSE)) {
    Violation("CompareStringOrdinal", "invalid arguments");
    detail::SetError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const auto text = [](LPCWCH units, int count) {
    if (count < 0) return TextOf(units);
    std::u16string copy;
    for (int i = 0; i < count; ++i) copy += static_cast<char16_t>(units[i]);
    return copy;
  };
  std::u16string left = text(lpString1, cchCount1);
  std::u16string right = text(lpString2, cchCount2);
  if (bIgnoreCase) {
    left = detail::Folded(left);
    right = detail::Folded(right);
  }
  return CSTR_EQUAL + ThreeWay(left, right);
}

LPWSTR CharNextW(LPCWSTR lpsz) {
  if (lpsz == nullptr) {
    Violation("CharNextW", "a null position");
    return nullptr;
  }
  return const_cast<LPWSTR>(*lpsz == 0 ? lpsz : lpsz + 1);
}

// Decimal digits with an optional sign, or &H (hexadecimal) and &O (octal), with blanks
// around them.
HRESULT VarUI4FromStr(OLECHAR* strIn, LCID /*lcid*/, ULONG dwFlags, ULONG* pulOut) {
  constexpr std::string_view call = "VarUI4FromStr";
  if (strIn == nullptr || pulOut == nullptr) {
    Violation(call, "strIn and pulOut are required");
    return E_INVALIDARG;
  }
  if (dwFlags != 0) Violation(call, "flags that the layer does not mean to pass");
  const wchar_t* at = strIn;
  while (IsBlank(*at)) ++at;
  bool negative = false;
  int radix = 10;
  if (*at == L'+' || *at == L'-') {
    negative = *at == L'-';
    ++at;
  } else if (*at == L'&') {
    if (at[1] == L'H' || at[1] == L'h') {
      radix = 16;
    } else if (at[1] == L'O' || at[1] == L'o') {
      radix = 8;
    } else {
      return DISP_E_TYPEMISMATCH;
    }
    at += 2;
  }
  std::uint64_t number = 0;
  bool tooLarge = false;
  const wchar_t* digits = at;
  for (int digit; (digit = DigitValue(*at, radix)) >= 0; ++at) {
    number = number * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
    if (number > 0xFFFFFFFFu) {
      tooLarge = true;
      number = 0x100000000u;
    }
  }
  if (at == digits) return DISP_E_TYPEMISMATCH;
  while (IsBlank(*at)) ++at;
  if (*at != 0) return DISP_E_TYPEMISMATCH;
  if (tooLarge || (negative && number != 0)) return DISP_E_OVERFLOW;
  *pulOut = static_cast<ULONG>(number);
  return S_OK;
}

// The runtime's bounded copies: a destination too small is cleared and reported.
errno_t memcpy_s(void* dest, rsize_t destSize, const void* src, rsize_t count) {
  if (count == 0) return 0;
  if (dest == nullptr) return kInvalidArgument;
  if (src == nullptr) {
    std::memset(dest, 0, destSize);
    return kInvalidArgument;
  }
  if (count > destSize) {
    std::memset(dest, 0, destSize);
    return kOutOfRange;
  }
  std::memmove(dest, src, count);
  return 0;
}

errno_t wcsncpy_s(wchar_t* strDest, rsize_t numberOfElements, const wchar_t* strSource,
                  rsize_t count) {
  if (strDest == nullptr || numberOfElements == 0) return kInvalidArgument;
  if (strSource == nullptr) {
    strDest[0] = 0;
    return kInvalidArgument;
  }
  rsize_t length = 0;
  while (length < count && strSource[length] != 0) ++length;
  if (length >= numberOfElements) {
    if (count != kTruncate) {
      strDest[0] = 0;
      return kOutOfRange;
    }
    length = numberOfElements - 1;
    std::memmove(strDest, strSource, length * sizeof(wchar_t));
    strDest[length] = 0;
    return kTruncated;
  }
  std::memmove(strDest, strSource, length * sizeof(wchar_t));
  strDest[length] = 0;
  return 0;
}
