#include "platform/registry_model/value_notation.h"

#include "platform/unicode.h"

namespace platform::registry_model {
namespace {

constexpr DWORD kString = 1;  // REG_SZ
constexpr DWORD kBinary = 3;  // REG_BINARY
constexpr DWORD kNumber = 4;  // REG_DWORD
constexpr char kHexDigits[] = "0123456789abcdef";

// What quoting does with a unit that line text cannot hold.
enum class OutsideLineText {
  kReplace,  // an unpaired surrogate becomes U+FFFD; the rest is written as it is
  kRefuse,   // nothing is appended, and the result is false
};

// A text in its quoted form, for units read through unitAt(i): from a text,
// or from the little-endian bytes of a value's data in place, so that writing
// a string value copies nothing first. Written into room made first for the
// longest form (three bytes a unit; an escaped one, two; a pair, four), which
// is then cut to what was written: a unit costs no append of its own.
template <typename UnitAt>
bool AppendQuotedUnits(std::string& out, std::size_t length, UnitAt unitAt,
                       OutsideLineText outside) {
  const std::size_t start = out.size();
  out.resize(start + 3 * length + 2);
  char* at = out.data() + start;
  *at++ = '"';
  for (std::size_t i = 0; i < length; ++i) {
    char32_t c = unitAt(i);
    if (IsPlainLineUnit(static_cast<char16_t>(c))) {
      // nearly every unit
    } else if (IsHighSurrogate(c) && i + 1 < length && IsLowSurrogate(unitAt(i + 1))) {
      c = CodePointOf(c, unitAt(++i));
    } else if (c < 0x20 || IsHighSurrogate(c) || IsLowSurrogate(c)) {
      if (outside == OutsideLineText::kRefuse) {
        out.resize(start);
        return false;
      }
      if (c >= 0x20) c = kReplacement;
    }
    if (c == u'\\' || c == u'"') *at++ = '\\';
    at = PutCodePoint(c, at);
  }
  *at++ = '"';
  out.resize(static_cast<std::size_t>(at - out.data()));
  return true;
}

// A string value's data as units: whole units, the last one its terminating NUL.
struct DataUnits {
  const BYTE* data;
  char16_t operator()(std::size_t i) const {
    return static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
  }
};

// A string value in its quoted form, when that can carry it: whole units, one
// terminating NUL and no other, and no control characters.
bool AppendQuotedString(std::string& out, const BYTE* data, std::size_t size) {
  if (size < 2 || size % 2 != 0 || data[size - 2] != 0 || data[size - 1] != 0) return false;
  return AppendQuotedUnits(out, size / 2 - 1, DataUnits{data}, OutsideLineText::kRefuse);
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

std::string ValueNotation(DWORD type, const BYTE* data, std::size_t size) {
  std::string out;
  AppendValueNotation(out, type, data, size);
  return out;
}

void AppendValueNotation(std::string& out, DWORD type, const BYTE* data, std::size_t size) {
  if (type == kString) {
    if (AppendQuotedString(out, data, size)) return;
  }
  if (type == kNumber && size == 4) {
    char digits[8];
    char* at = digits;
    for (std::size_t i = 4; i-- > 0;) at = PutHexByte(at, data[i]);
    out += "dword:";
    out.append(digits, sizeof digits);
    return;
  }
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
  AppendQuotedUnits(out, text.size(), [text](std::size_t i) { return text[i]; },
                    OutsideLineText::kReplace);
}

bool IsLineText(const char16_t* text, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    const char16_t unit = text[i];
    if (IsPlainLineUnit(unit)) continue;
    if (unit < 0x20) return false;
    if (IsHighSurrogate(unit)) {
      if (i + 1 == length || !IsLowSurrogate(text[i + 1])) return false;
      ++i;
    } else if (IsLowSurrogate(unit)) {
      return false;
    }
  }
  return true;
}

}  // namespace platform::registry_model
