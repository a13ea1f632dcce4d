#include "platform/registry_model/value_notation.h"

#include <optional>

#include "platform/unicode.h"

namespace platform::registry_model {
namespace {

constexpr DWORD kString = 1;  // REG_SZ
constexpr DWORD kBinary = 3;  // REG_BINARY
constexpr DWORD kNumber = 4;  // REG_DWORD
constexpr char kHexDigits[] = "0123456789abcdef";

// The UTF-16 text of a string value that the quoted form can carry: whole
// units, one terminating NUL and no other, and no control characters.
std::optional<std::u16string> QuotableText(const BYTE* data, std::size_t size) {
  if (size < 2 || size % 2 != 0 || data[size - 2] != 0 || data[size - 1] != 0) return {};
  std::u16string text(size / 2 - 1, u'\0');
  for (std::size_t i = 0; i < text.size(); ++i) {
    text[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
  }
  if (!IsLineText(text.data(), text.size())) return {};
  return text;
}

void AppendHexByte(std::string& out, BYTE byte) {
  out += kHexDigits[byte >> 4];
  out += kHexDigits[byte & 0xF];
}

void AppendHexBytes(std::string& out, const BYTE* data, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    if (i != 0) out += ',';
    AppendHexByte(out, data[i]);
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
    if (const auto text = QuotableText(data, size)) {
      AppendQuotedText(out, *text);
      return;
    }
  }
  if (type == kNumber && size == 4) {
    out += "dword:";
    for (std::size_t i = 4; i-- > 0;) AppendHexByte(out, data[i]);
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
  out += '"';
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c == u'\\' || c == u'"') out += '\\';
    if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      c = CodePointOf(c, text[++i]);
    } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
      c = kReplacement;
    }
    char bytes[4];
    out.append(bytes, static_cast<std::size_t>(PutCodePoint(c, bytes) - bytes));
  }
  out += '"';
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
