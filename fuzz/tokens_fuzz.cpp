// Expansion and tokens alone. Whatever the text, the engine must agree with a
// plain reading of the lexical rules written out below, a token must hold at
// most 4094 units (the buffer's last unit is never written), and the cursor
// must only move forward and stay inside the expanded text.
//
// Input: the first byte chooses the encoding of the rest: odd, UTF-16LE units;
// even, one unit per byte (so that the seed scripts stay readable).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/hresult.h"
#include "engine/reg_object.h"
#include "engine/script_parser.h"
#include "platform/memory.h"
#include "platform/text.h"

namespace {

void Require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

std::u16string DecodeInput(const std::uint8_t* data, std::size_t size) {
  std::u16string text;
  if (size == 0) return text;
  if (data[0] & 1) {
    for (std::size_t i = 1; i + 1 < size; i += 2) {
      text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    }
  } else {
    for (std::size_t i = 1; i < size; ++i) text.push_back(static_cast<char16_t>(data[i]));
  }
  // The text ends at its first NUL, as a C string does.
  return text.substr(0, text.find(u'\0'));
}

const char16_t* Next(const char16_t* position) { return platform::CharNextW(position); }

struct Variable {
  const char16_t* name;
  const char16_t* value;
};
// The two variables of the registration items, and one whose value holds what
// the tokenizer cares about, so inserted text takes part in tokenizing.
constexpr Variable kVariables[] = {
    {u"FILE_EXTENSION", u"zur"},
    {u"DOCUMENT_CLASS", u"UX.Document"},
    {u"ODD", u"' {=}%%X% \t"},
};

HRESULT ExpandAsWritten(const char16_t* text, std::u16string& out) {
  const char16_t* p = text;
  while (*p != 0) {
    if (*p != u'%') {
      const char16_t* next = Next(p);
      out.append(p, next);
      p = next;
      continue;
    }
    p = Next(p);
    if (*p == u'%') {
      out.push_back(u'%');
      p = Next(p);
      continue;
    }
    const char16_t* closing = p;
    while (*closing != u'%') {
      if (*closing == 0) return DISP_E_EXCEPTION;
      closing = Next(closing);
    }
    if (closing - p > 31) return E_FAIL;
    const std::u16string name(p, closing);
    const char16_t* value = nullptr;
    for (const Variable& variable : kVariables) {
      if (platform::lstrcmpiW(variable.name, name.c_str()) == 0) {
        value = variable.value;
        break;
      }
    }
    if (value == nullptr) return DISP_E_EXCEPTION;
    out += value;
    p = Next(closing);
  }
  return S_OK;
}

bool IsBlank(char16_t unit) {
  return unit == u'\t' || unit == u'\n' || unit == u'\r' || unit == u' ';
}

// One character step into the token, or false when it would not leave room
// for the terminator and one more unit.
bool TakeStep(const char16_t*& p, std::u16string& token) {
  const char16_t* next = Next(p);
  const bool fits = token.size() + static_cast<std::size_t>(next - p) + 1 < kTokenBufferUnits;
  if (fits) token.append(p, next);
  p = next;
  return fits;
}

HRESULT ReadTokenAsWritten(const char16_t*& p, std::u16string& token) {
  while (IsBlank(*p)) p = Next(p);
  if (*p == 0) return DISP_E_EXCEPTION;
  token.clear();
  if (*p != u'\'') {
    while (*p != 0 && !IsBlank(*p)) {
      if (!TakeStep(p, token)) return DISP_E_EXCEPTION;
    }
    return S_OK;
  }
  p = Next(p);
  for (;;) {
    if (*p == 0) return DISP_E_EXCEPTION;
    if (*p == u'\'') {
      const char16_t* after = Next(p);
      if (*after != u'\'') {
        p = after;
        return S_OK;
      }
      p = after;
    }
    if (!TakeStep(p, token)) return DISP_E_EXCEPTION;
  }
}

constexpr char16_t kUntouched = 0xBEEF;

// Reads one token with the engine and as written, and checks that both agree.
HRESULT ReadBoth(CScriptParser& parser, WCHAR* buffer, const char16_t*& expected,
                 std::u16string& token, const char16_t* end) {
  const LPCWSTR before = parser.Cursor();
  buffer[kTokenBufferUnits - 1] = kUntouched;
  const HRESULT hr = parser.ReadToken(buffer);
  const HRESULT expectedHr = ReadTokenAsWritten(expected, token);
  Require(buffer[kTokenBufferUnits - 1] == kUntouched, "token buffer's last unit written");
  Require(parser.Cursor() >= before && parser.Cursor() <= end, "cursor left its range");
  Require(hr == expectedHr, "ReadToken result differs from the rules");
  if (SUCCEEDED(hr)) {
    Require(parser.Cursor() > before, "a token read without moving the cursor");
    Require(parser.Cursor() == expected, "cursor after a token differs from the rules");
    Require(std::char_traits<char16_t>::length(buffer) <= kMaxTokenUnits, "token too long");
    Require(token == buffer, "token text differs from the rules");
  }
  return hr;
}

void CheckTokens(const char16_t* expanded) {
  const char16_t* end = expanded + std::char_traits<char16_t>::length(expanded);
  CRegObject registrar;
  CScriptParser parser(&registrar);
  parser.SetCursor(expanded);
  const char16_t* expected = expanded;
  std::vector<WCHAR> buffer(kTokenBufferUnits);
  std::u16string token;

  for (;;) {
    const LPCWSTR before = parser.Cursor();
    parser.SkipBlanks();
    Require(parser.Cursor() >= before && !IsBlank(*parser.Cursor()), "SkipBlanks");
    if (FAILED(ReadBoth(parser, buffer.data(), expected, token, end))) return;
    if (buffer[0] != u'=') continue;

    // A value clause: type, value and the token after it.
    buffer[kTokenBufferUnits - 1] = kUntouched;
    const LPCWSTR clauseStart = parser.Cursor();
    const HRESULT hr = parser.SkipValueClause(buffer.data());
    Require(buffer[kTokenBufferUnits - 1] == kUntouched, "SkipValueClause wrote the last unit");
    Require(parser.Cursor() >= clauseStart && parser.Cursor() <= end, "SkipValueClause cursor");
    std::u16string value;
    HRESULT expectedHr = ReadTokenAsWritten(expected, token);
    if (SUCCEEDED(expectedHr)) expectedHr = ReadTokenAsWritten(expected, value);
    if (SUCCEEDED(expectedHr)) expectedHr = ReadTokenAsWritten(expected, token);
    Require(hr == expectedHr, "SkipValueClause result differs from the rules");
    if (FAILED(hr)) return;
    Require(parser.Cursor() == expected && token == buffer.data(), "SkipValueClause token");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::u16string text = DecodeInput(data, size);

  CRegObject registrar;
  for (const Variable& variable : kVariables)
    registrar.DefineReplacement(variable.name, variable.value);
  CScriptParser parser(&registrar);

  LPWSTR expanded = nullptr;
  const HRESULT hr = parser.ExpandScript(text.c_str(), &expanded);
  std::u16string expected;
  const HRESULT expectedHr = ExpandAsWritten(text.c_str(), expected);
  Require(hr == expectedHr, "ExpandScript result differs from the rules");
  if (FAILED(hr)) {
    Require(expanded == nullptr, "a failed expansion handed out text");
    return 0;
  }
  Require(expected == expanded, "expanded text differs from the rules");

  CheckTokens(expanded);
  platform::CoTaskMemFree(expanded);
  return 0;
}
