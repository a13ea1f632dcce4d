// The lexical level of registry scripts: blanks, plain tokens and quoted
// tokens. Braces, "=" and keywords are ordinary token text here.
#include <algorithm>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#define ZURREG_TOKEN_WINDOWS 1
#endif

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

#if ZURREG_TOKEN_WINDOWS
// Most tokens and runs of blanks are a few ASCII units, so a window of 16
// units read at once usually holds one whole: where it ends is then found by
// comparisons and a bit count instead of a branch per unit.
//
// A window is read wherever it starts in a page, which may reach past the
// terminating NUL but never into the next page; the address sanitizer cannot
// know that and is told to leave these reads alone.
#if defined(__GNUC__) || defined(__clang__)
#define ZURREG_PAGE_OVERREAD __attribute__((no_sanitize_address))
#else
#define ZURREG_PAGE_OVERREAD
#endif

constexpr std::size_t kWindowUnits = 16;

bool WindowStaysInPage(LPCWSTR position) {
  constexpr std::uintptr_t kPageBytes = 4096;
  return (reinterpret_cast<std::uintptr_t>(position) & (kPageBytes - 1)) <=
         kPageBytes - kWindowUnits * sizeof(WCHAR);
}

struct Window {
  __m128i low;
  __m128i high;
};

ZURREG_PAGE_OVERREAD Window LoadWindow(LPCWSTR position) {
  const auto* blocks = reinterpret_cast<const __m128i*>(position);
  return {_mm_loadu_si128(blocks), _mm_loadu_si128(blocks + 1)};
}

void StoreWindow(const Window& window, WCHAR* destination) {
  auto* blocks = reinterpret_cast<__m128i*>(destination);
  _mm_storeu_si128(blocks, window.low);
  _mm_storeu_si128(blocks + 1, window.high);
}

// Two bits for each unit of the window for which `test` gives all ones.
template <typename Test>
std::uint32_t UnitMask(const Window& window, Test test) {
  return static_cast<std::uint32_t>(_mm_movemask_epi8(test(window.low))) |
         static_cast<std::uint32_t>(_mm_movemask_epi8(test(window.high))) << 16;
}

std::size_t FirstUnit(std::uint32_t mask) {
  return static_cast<std::size_t>(__builtin_ctz(mask)) / sizeof(WCHAR);
}

// A quote, the NUL or a unit above ASCII.
__m128i EndsQuotedRun(__m128i units) {
  const __m128i aboveAscii =
      _mm_cmpgt_epi16(_mm_xor_si128(units, _mm_set1_epi16(static_cast<short>(0x8000))),
                      _mm_set1_epi16(static_cast<short>(0x8000 + 0x7F)));
  const __m128i quoteOrEnd = _mm_or_si128(_mm_cmpeq_epi16(units, _mm_set1_epi16(kQuote)),
                                          _mm_cmpeq_epi16(units, _mm_setzero_si128()));
  return _mm_or_si128(aboveAscii, quoteOrEnd);
}

// A quoted token of ASCII units that closes within one window, without a
// doubled quote: copied, and the closing quote returned. Null for any other,
// with nothing written.
LPCWSTR CopyShortQuotedToken(LPCWSTR body, WCHAR* token, std::size_t& length) {
  if (!WindowStaysInPage(body)) return nullptr;
  const Window window = LoadWindow(body);
  const std::uint32_t ends = UnitMask(window, EndsQuotedRun);
  if (ends == 0) return nullptr;
  const LPCWSTR closing = body + FirstUnit(ends);
  if (*closing != kQuote || *NextCharacter(closing) == kQuote) return nullptr;
  StoreWindow(window, token);
  length = static_cast<std::size_t>(closing - body);
  return closing;
}
#endif

// Copies a plain token up to the next blank or the end of the text. Returns
// the position after it, or null when the token does not fit; `stop` is
// then just past the step that did not fit.
LPCWSTR CopyPlainToken(LPCWSTR position, WCHAR* token, std::size_t& length, LPCWSTR& stop) {
  std::size_t written = 0;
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
  length = written;
  return position;
}

LPCWSTR PassBlanks(LPCWSTR position) {
  while (IsBlank(*position)) position = NextCharacter(position);
  return position;
}
}  // namespace

void CScriptParser::SkipBlanks() { cursor = PassBlanks(cursor); }

HRESULT CScriptParser::ReadToken(WCHAR* token) {
  const LPCWSTR start = PassBlanks(cursor);
  cursor = start;
  if (*start == 0) return DISP_E_EXCEPTION;

  std::size_t written = 0;
  if (*start != kQuote) {
    const LPCWSTR end = CopyPlainToken(start, token, written, cursor);
    if (end == nullptr) return DISP_E_EXCEPTION;
    cursor = end;
    token[written] = 0;
    lastTokenStart = start;
    return S_OK;
  }

#if ZURREG_TOKEN_WINDOWS
  if (const LPCWSTR closing = CopyShortQuotedToken(start + 1, token, written)) {
    token[written] = 0;
    cursor = NextCharacter(closing);
    lastTokenStart = start;
    return S_OK;
  }
#endif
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
