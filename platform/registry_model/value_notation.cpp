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

// The ASCII of the notation, in either form.
template <typename Text>
void AppendAscii(Text& out, std::string_view ascii) {
  out.append(ascii.begin(), ascii.end());
}

template <typename Text>
void AppendHexByte(Text& out, BYTE byte) {
  out += static_cast<typename Text::value_type>(kHexDigits[byte >> 4]);
  out += static_cast<typename Text::value_type>(kHexDigits[byte & 0xF]);
}

template <typename Text>
void AppendHexBytes(Text& out, const BYTE* data, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    if (i != 0) out += ',';
    AppendHexByte(out, data[i]);
  }
}

// The type in lowercase hex digits without leading zeros, as `hex(N):` names it.
template <typename Text>
void AppendHexType(Text& out, DWORD type) {
  char digits[8];
  int count = 0;
  do {
    digits[count++] = kHexDigits[type & 0xF];
    type >>= 4;
  } while (type != 0);
  while (count > 0) out += static_cast<typename Text::value_type>(digits[--count]);
}

template <typename Text>
void AppendNotation(Text& out, DWORD type, const BYTE* data, std::size_t size) {
  if (type == kString) {
    if (const auto text = QuotableText(data, size)) {
      AppendQuotedText(out, *text);
      return;
    }
  }
  if (type == kNumber && size == 4) {
    AppendAscii(out, "dword:");
    for (std::size_t i = 4; i-- > 0;) AppendHexByte(out, data[i]);
    return;
  }
  if (type == kBinary) {
    AppendAscii(out, "hex:");
  } else {
    AppendAscii(out, "hex(");
    AppendHexType(out, type);
    AppendAscii(out, "):");
  }
  AppendHexBytes(out, data, size);
}

// Each character of `text` with its escape, handed to `put` whole: a
// surrogate pair as its code point, an unpaired surrogate as U+FFFD.
template <typename Put>
void ForEachQuotedCharacter(std::u16string_view text, Put put) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c == u'\\' || c == u'"') put(U'\\');
    if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      c = CodePointOf(c, text[++i]);
    } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
      c = kReplacement;
    }
    put(c);
  }
}

}  // namespace

std::u16string ValueNotation(DWORD type, const BYTE* data, std::size_t size) {
  std::u16string out;
  AppendNotation(out, type, data, size);
  return out;
}

void AppendValueNotation(std::u16string& out, DWORD type, const BYTE* data, std::size_t size) {
  AppendNotation(out, type, data, size);
}

void AppendValueNotation(std::string& out, DWORD type, const BYTE* data, std::size_t size) {
  AppendNotation(out, type, data, size);
}

void AppendQuotedText(std::u16string& out, std::u16string_view text) {
  out += u'"';
  ForEachQuotedCharacter(text, [&out](char32_t c) {
    if (c >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  });
  out += u'"';
}

void AppendQuotedText(std::string& out, std::u16string_view text) {
  out += '"';
  ForEachQuotedCharacter(text, [&out](char32_t c) {
    char bytes[4];
    out.append(bytes, static_cast<std::size_t>(PutCodePoint(c, bytes) - bytes));
  });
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
