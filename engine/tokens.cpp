// The lexical level of registry scripts: blanks, plain tokens and quoted
// tokens. Braces, "=" and keywords are ordinary token text here.
//
// The cursor moves by character steps. An ASCII unit followed by another is a
// step of its own on every platform, and nearly every unit of a script is one:
// a token of such units alone is read in one tight loop, and any other token
// again from its start, step by step through NextCharacter.
#include <algorithm>

#include "common/text.h"
#include "engine/script_parser.h"

namespace {
constexpr WCHAR kQuote = u'\'';
constexpr WCHAR kEquals = u'=';
constexpr WCHAR kFirstAboveAscii = 0x80;

constexpr std::string_view kTokenTooLong = "expected a token of at most 4094 units";

// Only these four separate tokens; form feed, vertical tab, no-break space
// and the like are token characters.
bool IsBlank(WCHAR unit) { return unit == u' ' || unit == u'\t' || unit == u'\n' || unit == u'\r'; }

bool EndsPlainToken(WCHAR unit) { return unit == 0 || IsBlank(unit); }

// For a position that is not the NUL, so that the unit after it is text.
bool IsOneUnitStep(LPCWSTR position) { return (position[0] | position[1]) < kFirstAboveAscii; }

// The usual unit of a plain token: ASCII, neither a blank nor a control unit.
bool IsPrintableAscii(WCHAR unit) { return unit > u' ' && unit < kFirstAboveAscii; }

// The usual unit of a quoted token: ASCII, neither the NUL nor a quote.
bool IsQuotedAscii(WCHAR unit) { return unit != 0 && unit != kQuote && unit < kFirstAboveAscii; }

// Copies units of `text` into the token while `IsUsualUnit` takes them and
// the token has room; returns how many.
template <bool (*IsUsualUnit)(WCHAR)>
std::size_t CopyUsualUnits(LPCWSTR text, WCHAR* token) {
  std::size_t units = 0;
  while (units < kMaxTokenUnits && IsUsualUnit(text[units])) {
    token[units] = text[units];
    ++units;
  }
  return units;
}

// Moves the position one character step and copies the units passed over into
// the token. False when they do not fit beside the terminator; the position
// has passed the step all the same.
bool CopyStep(LPCWSTR& position, WCHAR* token, std::size_t& written) {
  const LPCWSTR step = position;
  position = NextCharacter(position);
  const std::size_t units = static_cast<std::size_t>(position - step);
  if (written + units > kMaxTokenUnits) return false;
  std::copy(step, position, token + written);
  written += units;
  return true;
}

// Blanks are ASCII, and so is nearly always the unit after them: then each
// blank is a step of one unit. Otherwise the last blank's step may take the
// unit above ASCII along, and from there the blanks are passed step by step.
[[gnu::always_inline]] inline LPCWSTR PassBlanks(LPCWSTR position) {
  const LPCWSTR first = position;
  while (IsBlank(*position)) ++position;
  if (*position >= kFirstAboveAscii && position != first) [[unlikely]] {
    for (--position; IsBlank(*position);) position = NextCharacter(position);
  }
  return position;
}
}  // namespace

void CScriptParser::SkipBlanks() { cursor = PassBlanks(cursor); }

HRESULT CScriptParser::ReadToken(WCHAR* token, std::string_view due) {
  const LPCWSTR start = PassBlanks(cursor);
  cursor = start;
  if (*start == kQuote) {
    // Quotes and the units between them all ASCII: the opening quote, the
    // text and the closing quote are steps of one unit each.
    const LPCWSTR text = start + 1;
    const std::size_t units = CopyUsualUnits<IsQuotedAscii>(text, token);
    const LPCWSTR closing = text + units;
    if (*closing != kQuote || closing[1] == kQuote || closing[1] >= kFirstAboveAscii) {
      return ReadQuotedToken(start, token);
    }
    token[units] = 0;
    cursor = closing + 1;
  } else {
    const std::size_t units = CopyUsualUnits<IsPrintableAscii>(start, token);
    if (!EndsPlainToken(start[units])) return ReadPlainToken(start, token);
    if (units == 0) return Fail(DISP_E_EXCEPTION, start, due);  // only blanks were left
    token[units] = 0;
    cursor = start + units;
  }
  lastTokenStart = start;
  return S_OK;
}

HRESULT CScriptParser::ReadPlainToken(LPCWSTR start, WCHAR* token) {
  LPCWSTR position = start;
  std::size_t written = 0;
  while (!EndsPlainToken(*position)) {
    if (IsOneUnitStep(position) && written < kMaxTokenUnits) {
      token[written++] = *position++;
    } else if (!CopyStep(position, token, written)) {
      cursor = position;
      return Fail(DISP_E_EXCEPTION, start, kTokenTooLong);
    }
  }
  token[written] = 0;
  cursor = position;
  lastTokenStart = start;
  return S_OK;
}

HRESULT CScriptParser::ReadQuotedToken(LPCWSTR start, WCHAR* token) {
  LPCWSTR position = NextCharacter(start);
  std::size_t written = 0;
  for (;;) {
    if (*position == 0) {
      cursor = position;
      return Fail(DISP_E_EXCEPTION, start, "expected a closing quote");
    }
    if (*position == kQuote) {
      const LPCWSTR next = NextCharacter(position);
      if (*next != kQuote) break;  // the closing quote
      position = next;             // two quotes stand for one, copied as a character
    }
    if (IsOneUnitStep(position) && written < kMaxTokenUnits) {
      token[written++] = *position++;
    } else if (!CopyStep(position, token, written)) {
      cursor = position;
      return Fail(DISP_E_EXCEPTION, start, kTokenTooLong);
    }
  }
  token[written] = 0;
  cursor = NextCharacter(position);
  lastTokenStart = start;
  return S_OK;
}

HRESULT CScriptParser::RereadToken(LPCWSTR start, WCHAR* token) {
  const LPCWSTR resume = cursor;
  const LPCWSTR lastStart = lastTokenStart;
  cursor = start;
  const HRESULT hr = ReadToken(token);
  cursor = resume;
  lastTokenStart = lastStart;
  return hr;
}

HRESULT CScriptParser::SkipValueClause(WCHAR* token) {
  if (token[0] != kEquals) return S_OK;

  HRESULT hr = ReadToken(token, "expected a value type after '='");  // not examined
  if (FAILED(hr)) return hr;
  WCHAR value[kTokenBufferUnits];
  hr = ReadToken(value, "expected a value after its type");
  if (FAILED(hr)) return hr;
  return ReadToken(token, "expected '}'");
}
