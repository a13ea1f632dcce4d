// The lexical level of registry scripts: blanks, plain tokens and quoted
// tokens. Braces, "=" and keywords are ordinary token text here.
//
// Most of a script is ASCII, and there every unit is a character step of its
// own: a run of blanks, a plain token or a run of a quoted token then ends
// where the masks of a classified window say (engine/token_window.h) and is
// copied at once. From a unit the masks mark as a stop (above ASCII, or
// followed by a unit above ASCII) the text is read by character steps.
#include <algorithm>
#include <bit>
#include <cstdint>

#include "common/text.h"
#include "engine/script_parser.h"

namespace {
constexpr WCHAR kQuote = u'\'';
constexpr WCHAR kEquals = u'=';
constexpr std::size_t kWindowUnits = TokenWindow::kUnits;
// A window classified at a position begins there, unless the page ends
// nearby; one that begins fewer than this many units before the cursor is
// not classified anew for it.
constexpr std::size_t kRealignedOffset = 8;

// Only these four separate tokens; form feed, vertical tab, no-break space
// and the like are token characters.
constexpr std::uint64_t kBlankUnits =
    (1ull << u'\t') | (1ull << u'\n') | (1ull << u'\r') | (1ull << u' ');
// What ends a plain token: a blank or the terminating NUL.
constexpr std::uint64_t kPlainTokenEnds = kBlankUnits | 1ull;

bool IsBlank(WCHAR unit) { return unit <= u' ' && ((kBlankUnits >> unit) & 1) != 0; }
bool EndsPlainToken(WCHAR unit) { return unit <= u' ' && ((kPlainTokenEnds >> unit) & 1) != 0; }

using short_token::TrailingZeros;

bool IsStop(const TokenWindow& window, std::size_t offset) {
  return ((window.stops >> offset) & 1) != 0;
}

// An ASCII unit followed by another is a character step of its own on every
// platform (see NextCharacter). The loops below take such units one by one
// without a call, and every other step through CopyStep.
bool IsOneUnitStep(WCHAR unit, WCHAR next) { return unit < 0x80 && next < 0x80; }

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

// The rest of a plain token by character steps, from a step at `position`
// with `written` units in the token. Returns the position after the token,
// or null when it does not fit; `stop` is then just past the step that did
// not fit.
LPCWSTR CopyPlainTokenByStep(LPCWSTR position, WCHAR* token, std::size_t& written, LPCWSTR& stop) {
  WCHAR unit = *position;
  while (!EndsPlainToken(unit)) {
    // Read before the copy, which the compiler cannot tell from the text.
    const WCHAR next = position[1];
    if (IsOneUnitStep(unit, next) && written < kMaxTokenUnits) {
      token[written++] = unit;
      ++position;
      unit = next;
      continue;
    }
    if (!CopyStep(position, token, written)) {
      stop = position;
      return nullptr;
    }
    unit = *position;
  }
  return position;
}

// The rest of a quoted token by character steps, from a step at `position`
// after the opening quote with `written` units in the token. Returns the
// closing quote, or null for a token that does not fit or has no closing
// quote; `stop` is then where the cursor stands.
LPCWSTR CopyQuotedTokenByStep(LPCWSTR position, WCHAR* token, std::size_t& written, LPCWSTR& stop) {
  while (*position != 0) {
    if (*position == kQuote) {
      const LPCWSTR next = NextCharacter(position);
      if (*next != kQuote) return position;  // the closing quote
      position = next;                       // a doubled quote stands for one
    }
    // The units up to the next quote or the end: at once when they are all
    // one-unit steps and fit, otherwise step by step. A quote always begins a
    // step of its own, so no step reaches past the run.
    const LPCWSTR run = FindUnitOrEnd(position + 1, kQuote);
    const std::size_t units = static_cast<std::size_t>(run - position);
    if (written + units <= kMaxTokenUnits && IsAsciiRun(position, run)) {
      std::copy(position, run, token + written);
      written += units;
      position = run;
      continue;
    }
    while (position < run) {
      if (!CopyStep(position, token, written)) {
        stop = position;
        return nullptr;
      }
    }
  }
  stop = position;  // no closing quote
  return nullptr;
}

LPCWSTR PassBlanksByStep(LPCWSTR position) {
  while (IsBlank(*position)) position = NextCharacter(position);
  return position;
}
}  // namespace

std::size_t CScriptParser::WindowOffset(LPCWSTR position) {
  if (!window.Holds(position)) ClassifyWindow(position, window);
  return window.OffsetOf(position);
}

LPCWSTR CScriptParser::PassBlanks(LPCWSTR position) {
  for (;;) {
    const std::size_t offset = WindowOffset(position);
    const std::uint64_t ends = (~window.blanks | window.stops) >> offset;
    if (ends == 0) {
      position = window.base + kWindowUnits;
      continue;
    }
    position += std::countr_zero(ends);
    // A blank that ends here is one before a unit above ASCII.
    return IsBlank(*position) ? PassBlanksByStep(position) : position;
  }
}

void CScriptParser::SkipBlanks() {
  cursor = PassBlanks(cursor);
  cursorOffset = kCursorOutsideWindow;
}

ShortToken CScriptParser::ReadShortToken(std::size_t offset, WCHAR* token) {
  ShortTokenPlace place;
  const ShortToken found = ReadShortTokenFromMasks(window, offset, token, place);
  if (found == ShortToken::kRead) MoveAfterShortToken(place);
  return found;
}

HRESULT CScriptParser::ReadTokenInANewWindow(ShortToken found, WCHAR* token) {
  cursorOffset = kCursorOutsideWindow;  // until a short token is read
  const std::size_t offset = window.OffsetOf(cursor);
  if (found == ShortToken::kNotTried && offset < kWindowUnits) {
    found = ReadShortToken(offset, token);
    if (found == ShortToken::kRead) return S_OK;
  }
  // A window classified at the cursor holds the token, unless the current
  // one began there already.
  if (found != ShortToken::kOther && offset >= kRealignedOffset) {
    ClassifyWindow(cursor, window);
    if (ReadShortToken(window.OffsetOf(cursor), token) == ShortToken::kRead) return S_OK;
  }
  return ReadTokenThroughWindows(token);
}

HRESULT CScriptParser::ReadTokenThroughWindows(WCHAR* token) {
  const LPCWSTR start = PassBlanks(cursor);
  cursor = start;
  if (*start == 0) return DISP_E_EXCEPTION;
  return *start == kQuote ? ReadQuotedToken(start, token) : ReadPlainToken(start, token);
}

HRESULT CScriptParser::ReadPlainToken(LPCWSTR start, WCHAR* token) {
  LPCWSTR position = start;
  std::size_t written = 0;
  for (;;) {
    const std::size_t offset = WindowOffset(position);
    const std::uint64_t ends = (window.blanks | window.stops) >> offset;
    const std::size_t units = ends != 0 ? std::countr_zero(ends) : kWindowUnits - offset;
    if (written + units > kMaxTokenUnits) break;  // by steps, to fail at the right one
    std::copy(position, position + units, token + written);
    written += units;
    position += units;
    if (ends == 0) continue;
    if (EndsPlainToken(*position)) {
      token[written] = 0;
      cursor = position;
      lastTokenStart = start;
      return S_OK;
    }
    break;  // a unit above ASCII, or one before it
  }
  const LPCWSTR end = CopyPlainTokenByStep(position, token, written, cursor);
  if (end == nullptr) return DISP_E_EXCEPTION;
  token[written] = 0;
  cursor = end;
  lastTokenStart = start;
  return S_OK;
}

HRESULT CScriptParser::ReadQuotedToken(LPCWSTR start, WCHAR* token) {
  std::size_t written = 0;
  LPCWSTR position = NextCharacter(start);
  if (!IsStop(window, WindowOffset(start))) {
    for (;;) {
      const std::size_t offset = WindowOffset(position);
      const std::uint64_t ends = (window.quotes | window.stops) >> offset;
      const std::size_t units = ends != 0 ? std::countr_zero(ends) : kWindowUnits - offset;
      if (written + units > kMaxTokenUnits) break;  // by steps, to fail at the right one
      std::copy(position, position + units, token + written);
      written += units;
      position += units;
      if (ends == 0) continue;
      if (IsStop(window, offset + units)) {
        if (*position != 0) break;  // a unit above ASCII, or one before it
        cursor = position;          // no closing quote
        return DISP_E_EXCEPTION;
      }
      // A quote of one unit: the closing one, or the first of two that stand
      // for one.
      if (position[1] != kQuote) {
        token[written] = 0;
        cursor = position + 1;
        lastTokenStart = start;
        return S_OK;
      }
      if (position[2] >= 0x80 || written == kMaxTokenUnits) break;
      token[written++] = kQuote;
      position += 2;
    }
  }
  const LPCWSTR closing = CopyQuotedTokenByStep(position, token, written, cursor);
  if (closing == nullptr) return DISP_E_EXCEPTION;
  token[written] = 0;
  cursor = NextCharacter(closing);
  lastTokenStart = start;
  return S_OK;
}

HRESULT CScriptParser::RereadToken(LPCWSTR start, WCHAR* token) {
  const LPCWSTR resume = cursor;
  const LPCWSTR lastStart = lastTokenStart;
  cursor = start;
  cursorOffset = kCursorOutsideWindow;
  const HRESULT hr = ReadToken(token);
  cursor = resume;
  cursorOffset = kCursorOutsideWindow;  // the window may have moved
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
