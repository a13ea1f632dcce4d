// The lexical level of registry scripts: blanks, plain tokens and quoted
// tokens. Braces, "=" and keywords are ordinary token text here.
#include <algorithm>

#include "common/text.h"
#include "engine/script_parser.h"

namespace {
constexpr WCHAR kQuote = u'\'';
constexpr WCHAR kEquals = u'=';

// Only these four separate tokens; form feed, vertical tab, no-break space
// and the like are token characters.
bool IsBlank(WCHAR unit) { return unit == u'\t' || unit == u'\n' || unit == u'\r' || unit == u' '; }

// Moves the cursor one character step and copies the units passed over into
// the token. False when they do not fit beside the terminator; the cursor has
// passed the step all the same.
bool CopyStep(LPCWSTR& cursor, WCHAR* token, std::size_t& written) {
  const LPCWSTR step = cursor;
  cursor = NextCharacter(cursor);
  const std::size_t units = static_cast<std::size_t>(cursor - step);
  if (written + units > kMaxTokenUnits) return false;
  if (units == 1) {
    token[written] = *step;  // nearly every step: no copy call for one unit
  } else {
    std::copy(step, cursor, token + written);
  }
  written += units;
  return true;
}
}  // namespace

void CScriptParser::SkipBlanks() {
  while (IsBlank(*cursor)) cursor = NextCharacter(cursor);
}

HRESULT CScriptParser::ReadToken(WCHAR* token) {
  SkipBlanks();
  if (*cursor == 0) return DISP_E_EXCEPTION;

  const LPCWSTR start = cursor;
  std::size_t written = 0;
  if (*cursor != kQuote) {
    // A plain token runs up to the next blank or the end of the text.
    while (!IsBlank(*cursor)) {
      if (!CopyStep(cursor, token, written)) return DISP_E_EXCEPTION;
      if (*cursor == 0) break;
    }
    token[written] = 0;
    lastTokenStart = start;
    return S_OK;
  }

  cursor = NextCharacter(cursor);
  while (*cursor != 0) {
    if (*cursor == kQuote) {
      const LPCWSTR next = NextCharacter(cursor);
      if (*next != kQuote) break;  // the closing quote
      cursor = next;               // a doubled quote stands for one
    }
    if (!CopyStep(cursor, token, written)) return DISP_E_EXCEPTION;
  }
  if (*cursor == 0) return DISP_E_EXCEPTION;  // no closing quote
  token[written] = 0;
  cursor = NextCharacter(cursor);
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

  HRESULT hr = ReadToken(token);  // the type, not examined
  if (FAILED(hr)) return hr;
  WCHAR value[kTokenBufferUnits];
  hr = ReadToken(value);
  if (FAILED(hr)) return hr;
  return ReadToken(token);
}
