#include "platform/registry_model/value_notation.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/unicode.h"

namespace platform::registry_model {
namespace {

constexpr DWORD kString = 1;  // REG_SZ
constexpr DWORD kBinary = 3;  // REG_BINARY
constexpr DWORD kNumber = 4;  // REG_DWORD
constexpr char kHexDigits[] = "0123456789abcdef";
constexpr std::string_view kDwordNotation = "dword:";

// What quoting does with a unit that line text cannot hold.
enum class OutsideLineText {
  kReplace,  // an unpaired surrogate becomes U+FFFD; the rest is written as it is
  kRefuse,   // the text is not quoted, and the result is null
};

// A text in its quoted form, for units read through unitAt(i): from a text,
// or from the little-endian bytes of a value's data in place, so that writing
// a string value copies nothing first. Written at `at`, which has room for
// the longest form; null when `outside` refuses a unit.
template <typename UnitAt>
char* PutQuotedUnits(char* at, std::size_t length, UnitAt unitAt, OutsideLineText outside) {
  *at++ = '"';
  for (std::size_t i = 0; i < length; ++i) {
    char32_t c = unitAt(i);
    if (c >= 0x20 && c < 0x80) {
      // nearly every unit: one byte, or two for the escaped ones
      if (c == u'\\' || c == u'"') *at++ = '\\';
      *at++ = static_cast<char>(c);
      continue;
    }
    if (IsPlainLineUnit(static_cast<char16_t>(c))) {
      // written as it is
    } else if (IsHighSurrogate(c) && i + 1 < length && IsLowSurrogate(unitAt(i + 1))) {
      c = CodePointOf(c, unitAt(++i));
    } else if (c < 0x20 || IsHighSurrogate(c) || IsLowSurrogate(c)) {
      if (outside == OutsideLineText::kRefuse) return nullptr;
      if (c >= 0x20) c = kReplacement;
    }
    at = PutCodePoint(c, at);
  }
  *at++ = '"';
  return at;
}

// A string value's data as units: whole units, the last one its terminating NUL.
struct DataUnits {
  const BYTE* data;
  char16_t operator()(std::size_t i) const {
    if constexpr (std::endian::native == std::endian::little) {
      // The data's order already: one load a unit.
      char16_t unit;
      std::memcpy(&unit, data + 2 * i, sizeof unit);
      return unit;
    }
    return static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
  }
};

// Whole units and one terminating NUL: the string values that may be quoted.
bool IsTerminatedText(const BYTE* data, std::size_t size) {
  return size >= 2 && size % 2 == 0 && data[size - 2] == 0 && data[size - 1] == 0;
}

char* PutHexByte(char* at, BYTE byte) {
  *at++ = kHexDigits[byte >> 4];
  *at++ = kHexDigits[byte & 0xF];
  return at;
}

// "xx,xx,...,xx", written into room made for it first.
void AppendHexBytes(std::string& out, const BYTE* data, std::size_t size) {
  if (size == 0) return;
  const std::size_t start = out.size();
  out.resize(start + 3 * size - 1);
  char* at = PutHexByte(out.data() + start, data[0]);
  for (std::size_t i = 1; i < size; ++i) {
    *at++ = ',';
    at = PutHexByte(at, data[i]);
  }
}

// The type in lowercase hex digits without leading zeros, as `hex(N):` names it.
void AppendHexType(std::string& out, DWORD type) {
  char digits[8];
  int count = 0;
  do {
    digits[count++] = kHexDigits[type & 0xF];
    type >>= 4;
  } while (type != 0);
  while (count > 0) out += digits[--count];
}

}  // namespace

std::u16string ValueNotation(DWORD type, const BYTE* data, std::size_t size) {
  std::u16string out;
  AppendValueNotation(out, type, data, size);
  return out;
}

void AppendValueNotation(std::u16string& out, DWORD type, const BYTE* data, std::size_t size) {
  if (type == kString && IsTerminatedText(data, size)) {
    std::u16string text(size / 2 - 1, u'\0');
    const DataUnits units{data};
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = units(i);
    if (IsLineText(text.data(), text.size())) {
      AppendQuotedText(out, text);
      return;
    }
  }
  // Every other form is ASCII: the same characters as the store file's.
  std::string ascii;
  AppendValueNotation(ascii, type, data, size);
  out.append(ascii.begin(), ascii.end());
}

void AppendQuotedText(std::u16string& out, std::u16string_view text) {
  out += u'"';
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (unit == u'\\' || unit == u'"') out += u'\\';
    if (IsHighSurrogate(unit) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      out += unit;
      out += text[++i];
    } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
      out += static_cast<char16_t>(kReplacement);
    } else {
      out += unit;
    }
  }
  out += u'"';
}

void AppendValueNotation(std::string& out, DWORD type, const BYTE* data, std::size_t size) {
  const std::size_t start = out.size();
  out.resize(start + InlineNotationRoom(type, size));
  if (const char* end = PutInlineNotation(out.data() + start, type, data, size)) {
    out.resize(static_cast<std::size_t>(end - out.data()));
    return;
  }
  out.resize(start);
  if (type == kBinary) {
    out += "hex:";
  } else {
    out += "hex(";
    AppendHexType(out, type);
    out += "):";
  }
  AppendHexBytes(out, data, size);
}

void AppendQuotedText(std::string& out, std::u16string_view text) {
  const std::size_t start = out.size();
  out.resize(start + QuotedTextRoom(text.size()));
  const char* end = PutQuotedText(out.data() + start, text);
  out.resize(static_cast<std::size_t>(end - out.data()));
}

char* PutQuotedText(char* at, std::u16string_view text) {
  return PutQuotedUnits(at, text.size(), [text](std::size_t i) { return text[i]; },
                        OutsideLineText::kReplace);
}

std::size_t InlineNotationRoom(DWORD type, std::size_t size) {
  if (type == kString) return QuotedTextRoom(size / 2);
  if (type == kNumber) return kDwordNotation.size() + 8;
  return 0;
}

char* PutInlineNotation(char* at, DWORD type, const BYTE* data, std::size_t size) {
  if (type == kString && IsTerminatedText(data, size)) {
    return PutQuotedUnits(at, size / 2 - 1, DataUnits{data}, OutsideLineText::kRefuse);
  }
  if (type == kNumber && size == 4) {
    at = std::copy(kDwordNotation.begin(), kDwordNotation.end(), at);
    for (std::size_t i = 4; i-- > 0;) at = PutHexByte(at, data[i]);
    return at;
  }
  return nullptr;
}

}  // namespace platform::registry_model
