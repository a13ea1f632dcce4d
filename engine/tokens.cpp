// The lexical level of registry scripts: blanks, plain tokens and quoted
// tokens. Braces, "=" and keywords are ordinary token text here.
#include <algorithm>
#include <cstdint>

#include "common/text.h"
#include "engine/script_parser.h"

namespace {
constexpr WCHAR kQuote = u'\'';
constexpr WCHAR kEquals = u'=';

// Only these four separate tokens; form feed, vertical tab, no-break space
// and the like are token characters.
constexpr std::uint64_t kBlankUnits =
    (1ull << u'\t') | (1ull << u'\n') | (1ull << u'\r') | (1ull << u' ');
// What ends a plain token: a blank or the terminating NUL.
constexpr std::uint64_t kPlainTokenEnds = kBlankUnits | 1ull;

bool IsBlank(WCHAR unit) { return unit <= u' ' && ((kBlankUnits >> unit) & 1) != 0; }
bool EndsPlainToken(WCHAR unit) { return unit <= u' ' && ((kPlainTokenEnds >> unit) & 1) != 0; }

// An ASCII unit followed by another is a character step of its own on every
// platform (see NextCharacter). The loops below take such units one by one
// without a call, and every other step through CopyStep.
bool IsOneUnitStep(LPCWSTR position) { return position[0] < 0x80 && position[1] < 0x80; }

// Moves the cursor one character step and copies the units passed over into
// the token. False when they do not fit beside the terminator; the cursor has
// passed the step all the same.
bool CopyStep(LPCWSTR& cursor, WCHAR* token, std::size_t& written) {
  const LPCWSTR step = cursor;
  cursor = NextCharacter(cursor);
  const std::size_t units = static_cast<std::size_t>(cursor - step);
  if (written + units > kMaxTokenUnits) return false;
  std::copy(step, cursor, token + written);
  written += units;
  return true;
}

bool IsAsciiRun(LPCWSTR begin, LPCWSTR end) {
  WCHAR units = 0;
  for (; begin != end; ++begin) units |= *begin;
  return units < 0x80;
}

// Copies a plain token up to the next blank or the end of the text. Returns
// the position after it, or null when the token does not fit; `cursor` is
// then just past the step that did not fit.
LPCWSTR CopyPlainToken(LPCWSTR& cursor, WCHAR* token, std::size_t& length) {
  LPCWSTR position = cursor;
  std::size_t written = 0;
  for (WCHAR unit = *position; !EndsPlainToken(unit); unit = *position) {
    if (IsOneUnitStep(position) && written < kMaxTokenUnits) {
      token[written++] = unit;
      ++position;
      continue;
    }
    if (!CopyStep(position, token, written)) {
      cursor = position;
      return nullptr;
    }
  }
  length = written;
  return position;
}
}  // namespace

void CScriptParser::SkipBlanks() {
  LPCWSTR position = cursor;
  while (IsBlank(*position)) position = NextCharacter(position);
  cursor = position;
}

HRESULT CScriptParser::ReadToken(WCHAR* token) {
  SkipBlanks();
  if (*cursor == 0) return DISP_E_EXCEPTION;

  const LPCWSTR start = cursor;
  std::size_t written = 0;
  if (*cursor != kQuote) {
    const LPCWSTR end = CopyPlainToken(cursor, token, written);
    if (end == nullptr) return DISP_E_EXCEPTION;
    cursor = end;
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
    // The units up to the next quote or the end: at once when they are all
    // one-unit steps and fit, otherwise step by step. A quote always begins a
    // step of its own, so no step reaches past the run.
    const LPCWSTR run = FindUnitOrEnd(cursor + 1, kQuote);
    const std::size_t units = static_cast<std::size_t>(run - cursor);
    if (written + units <= kMaxTokenUnits && IsAsciiRun(cursor, run)) {
      std::copy(cursor, run, token + written);
      written += units;
      cursor = run;
      continue;
    }
    while (cursor < run) {
      if (!CopyStep(cursor, token, written)) return DISP_E_EXCEPTION;
    }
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
