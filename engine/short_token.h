#pragma once
// The usual token of a script: short, of ASCII, and held by the classified
// window with the blanks before it and the unit after it. It is found from
// the window's masks alone and copied in one block. Inline, so that a caller
// reading token after token keeps the cursor's offset in a register.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/types.h"
#include "engine/token_window.h"
#include "platform/page_reads.h"

#if defined(__GNUC__) || defined(__clang__)
#define ZURREG_ALWAYS_INLINE [[gnu::always_inline]] inline
#else
#define ZURREG_ALWAYS_INLINE inline
#endif

// What reading a short token found.
enum class ShortToken {
  kRead,
  kPastTheWindow,  // the token, or the blanks before it, go on past the window
  kOther,          // a token for the general path: long, or with a stop in it
  kNotTried,
};

// Where a short token that was read lies in its window.
struct ShortTokenPlace {
  std::size_t start;  // its first unit, the opening quote of a quoted one
  std::size_t after;  // the unit after it
};

namespace short_token {

// A count of trailing zeros, 64 for none, as an offset.
inline std::size_t TrailingZeros(std::uint64_t mask) {
  return static_cast<unsigned>(std::countr_zero(mask));
}

#if defined(__SSE2__)
// The token's units and its NUL, copied in one block; the units past the
// token's end are of no meaning. The window's short token stops keep the
// block inside the page.
ZURREG_ALWAYS_INLINE void Copy(LPCWSTR source, std::size_t units, WCHAR* token) {
  const platform::SixteenUnits block = platform::LoadSixteenUnitsPastEnd(source);
  auto* to = reinterpret_cast<__m128i*>(token);
  _mm_storeu_si128(to, block.low);
  _mm_storeu_si128(to + 1, block.high);
  token[units] = 0;
}
#else
inline void Copy(LPCWSTR source, std::size_t units, WCHAR* token) {
  std::copy(source, source + units, token);
  token[units] = 0;
}
#endif

}  // namespace short_token

// The token's start, its end and the cursor after it are each found from the
// cursor's offset with one shift and one bit count, so that the next token
// need not wait for the tests of this one, which the processor predicts. A
// plain and a quoted token take the same steps, with the masks of their kind.
ZURREG_ALWAYS_INLINE ShortToken ReadShortTokenFromMasks(const TokenWindow& window,
                                                        std::size_t offset, WCHAR* token,
                                                        ShortTokenPlace& place) {
  using short_token::TrailingZeros;
  const std::uint64_t nonBlanks = window.nonBlanks >> offset;
  if (nonBlanks == 0) return ShortToken::kPastTheWindow;
  const std::size_t start = offset + TrailingZeros(nonBlanks);
  if (((window.shortTokenStops >> start) & 1) != 0) return ShortToken::kOther;
  const std::uint64_t quotes = window.quotes;
  const std::size_t quoted = (quotes >> start) & 1;

  // A plain token ends at the first plain token end after the cursor, as the
  // units before it up to the start are not blanks; a quoted one at the
  // second quote after the cursor, the first being the opening one.
  const std::uint64_t quotesFromCursor = quotes >> offset;
  const std::uint64_t ends = quoted != 0 ? quotesFromCursor & (quotesFromCursor - 1)
                                         : (window.plainTokenEndsAfter >> offset) << 1;
  if (ends == 0) return ShortToken::kPastTheWindow;
  const std::size_t end = offset + TrailingZeros(ends);
  // A plain token's end is a blank or the NUL, not a unit above ASCII or one
  // before it; a quoted one's is a quote not followed by another.
  const std::uint64_t enders = quoted != 0 ? window.closingQuotes : window.plainTokenEnders;
  if (((enders >> end) & 1) == 0) {
    return quoted != 0 && end == TokenWindow::kUnits - 1 ? ShortToken::kPastTheWindow
                                                         : ShortToken::kOther;
  }
  const std::size_t textStart = start + quoted;
  // No stop in a quoted token up to its closing quote; a plain token has
  // none before its end.
  if (end - textStart > TokenWindow::kShortTokenUnits ||
      TrailingZeros(window.stops >> start) < end - textStart + 2 * quoted) {
    return ShortToken::kOther;
  }
  short_token::Copy(window.base + textStart, end - textStart, token);
  place = {start, end + quoted};
  return ShortToken::kRead;
}
