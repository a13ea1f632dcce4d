#include "engine/token_window.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#define ZURREG_WINDOW_SSE2 1
#endif

namespace {
constexpr WCHAR kQuote = u'\'';
constexpr WCHAR kLastAscii = 0x7F;

bool IsBlank(WCHAR unit) { return unit == u' ' || unit == u'\t' || unit == u'\n' || unit == u'\r'; }

constexpr std::uintptr_t kShortTokenBytes = TokenWindow::kShortTokenUnits * sizeof(WCHAR);

// The units of a window at `address` from which the block copy of a short
// token stays in the page, for a window that may begin anywhere.
[[maybe_unused]] std::uint64_t BlockCopyStartsAnywhere(std::uintptr_t address) {
  const std::uintptr_t bytesToPageEnd =
      platform::kSmallestPageBytes - (address & (platform::kSmallestPageBytes - 1));
  if (bytesToPageEnd < kShortTokenBytes) return 0;
  const std::uintptr_t starts = (bytesToPageEnd - kShortTokenBytes) / sizeof(WCHAR) + 1;
  return starts >= TokenWindow::kUnits ? ~std::uint64_t{0} : (std::uint64_t{1} << starts) - 1;
}

// Every unit of a window that holds kUnits units before the page's end, but
// maybe fewer than kUnits + kShortTokenUnits.
[[maybe_unused]] std::uint64_t BlockCopyStartsInPage(std::uintptr_t address,
                                                     std::uintptr_t pageEnd) {
  const std::uintptr_t starts = std::min<std::uintptr_t>(
      (pageEnd - address - kShortTokenBytes) / sizeof(WCHAR) + 1, TokenWindow::kUnits);
  return ~std::uint64_t{0} >> (TokenWindow::kUnits - starts);
}

#if ZURREG_WINDOW_SSE2
std::uint64_t BlockCopyStartsOfPortableWindow(LPCWSTR base) {
  return BlockCopyStartsAnywhere(reinterpret_cast<std::uintptr_t>(base));
}
#else
std::uint64_t BlockCopyStartsOfPortableWindow(LPCWSTR) {
  return ~std::uint64_t{0};  // the copy takes the token's units alone
}
#endif

inline void Keep(TokenWindow& window, LPCWSTR base, std::uint64_t blanks, std::uint64_t quotes,
                 std::uint64_t zeros, std::uint64_t aboveAscii, bool nextAboveAscii,
                 std::uint64_t copyStarts) {
  const std::uint64_t followedByAboveAscii = aboveAscii >> 1 | std::uint64_t{nextAboveAscii}
                                                                   << (TokenWindow::kUnits - 1);
  window.base = base;
  window.blanks = blanks;
  window.quotes = quotes;
  window.stops = zeros | aboveAscii | followedByAboveAscii;
  window.ends = zeros;
  window.nonBlanks = ~blanks | window.stops;
  window.plainTokenEndsAfter = ((blanks | window.stops) & (~blanks << 1)) >> 1;
  window.plainTokenEnders = blanks | zeros;
  window.closingQuotes = quotes & ~(quotes >> 1 | std::uint64_t{1} << (TokenWindow::kUnits - 1));
  // A quoted token's text begins one unit after it; a plain token is never
  // short from the window's last unit, which the bit for it shifted in says.
  window.shortTokenStops = window.stops | ~(copyStarts >> 1);
}
}  // namespace

void ClassifyWindowPortably(LPCWSTR position, TokenWindow& window) {
  std::uint64_t blanks = 0;
  std::uint64_t quotes = 0;
  std::uint64_t zeros = 0;
  std::uint64_t aboveAscii = 0;
  std::size_t i = 0;
  for (; i < TokenWindow::kUnits; ++i) {
    const WCHAR unit = position[i];
    const std::uint64_t bit = std::uint64_t{1} << i;
    if (unit == 0) {
      zeros |= bit;
      break;
    }
    if (unit > kLastAscii) aboveAscii |= bit;
    if (IsBlank(unit)) blanks |= bit;
    if (unit == kQuote) quotes |= bit;
  }
  // The unit after the window is part of the text only when no NUL came first.
  const bool nextAboveAscii = i == TokenWindow::kUnits && position[i] > kLastAscii;
  Keep(window, position, blanks, quotes, zeros, aboveAscii, nextAboveAscii,
       BlockCopyStartsOfPortableWindow(position));
}

#if ZURREG_WINDOW_SSE2
namespace {
constexpr std::uintptr_t kWindowBytes = TokenWindow::kUnits * sizeof(WCHAR);

// The window's units, 16 to each quarter, one byte each.
struct WindowBytes {
  __m128i quarter[4];
};

// Tab and carriage return are the only bytes that setting bit 2 makes 13.
__m128i Blanks(__m128i bytes) {
  const __m128i tabOrReturn =
      _mm_cmpeq_epi8(_mm_or_si128(bytes, _mm_set1_epi8(4)), _mm_set1_epi8('\r'));
  return _mm_or_si128(tabOrReturn, _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')),
                                                _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))));
}
__m128i Quotes(__m128i bytes) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\'')); }
__m128i Zeros(__m128i bytes) { return _mm_cmpeq_epi8(bytes, _mm_setzero_si128()); }
__m128i HighBits(__m128i bytes) { return bytes; }
__m128i AboveAscii(__m128i bytes) {
  return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(0x80)));
}

// One bit for each byte for which `Match` gives all ones.
template <__m128i (*Match)(__m128i)>
std::uint64_t Mask(const WindowBytes& bytes) {
  const auto bits = [&](int i) {
    return std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(Match(bytes.quarter[i])))};
  };
  return bits(0) | bits(1) << 16 | bits(2) << 32 | bits(3) << 48;
}

// The units packed as they are: ASCII as itself, 0x80 to 0x7FFF with the high
// bit set, but 0x8000 and above as 0, as the NUL (the packing saturates them
// as negative numbers).
WindowBytes PackedAsTheyAre(const __m128i* blocks) {
  const auto packed = [&](int i) {
    return _mm_packus_epi16(platform::LoadBlockPastEnd(blocks + 2 * i),
                            platform::LoadBlockPastEnd(blocks + 2 * i + 1));
  };
  return {{packed(0), packed(1), packed(2), packed(3)}};
}

// The units packed with every unit above ASCII as 0x80.
WindowBytes PackedWithAboveAsciiMarked(const __m128i* blocks) {
  const __m128i firstAboveAscii = _mm_set1_epi16(kLastAscii + 1);
  const auto clamped = [&](int i) {
    const __m128i units = platform::LoadBlockPastEnd(blocks + i);
    return _mm_sub_epi16(units, _mm_subs_epu16(units, firstAboveAscii));
  };
  const auto packed = [&](int i) { return _mm_packus_epi16(clamped(2 * i), clamped(2 * i + 1)); };
  return {{packed(0), packed(1), packed(2), packed(3)}};
}

// Whether a unit from `address` to the end of its page, fewer than kUnits
// units, is the NUL: read as the window that ends with the page.
bool HasNulBeforePageEnd(std::uintptr_t address, std::uintptr_t pageEnd) {
  const auto* blocks = reinterpret_cast<const __m128i*>(pageEnd - kWindowBytes);
  const auto zeros = [&](int i) {
    const __m128i units = _mm_packs_epi16(
        _mm_cmpeq_epi16(platform::LoadBlockPastEnd(blocks + 2 * i), _mm_setzero_si128()),
        _mm_cmpeq_epi16(platform::LoadBlockPastEnd(blocks + 2 * i + 1), _mm_setzero_si128()));
    return std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(units))};
  };
  const std::uint64_t nuls = zeros(0) | zeros(1) << 16 | zeros(2) << 32 | zeros(3) << 48;
  const std::size_t offset = (address - (pageEnd - kWindowBytes)) / sizeof(WCHAR);
  return (nuls >> offset) != 0;
}

bool HasHighBit(const WindowBytes& bytes) {
  const __m128i all = _mm_or_si128(_mm_or_si128(bytes.quarter[0], bytes.quarter[1]),
                                   _mm_or_si128(bytes.quarter[2], bytes.quarter[3]));
  return _mm_movemask_epi8(all) != 0;
}

bool HasZeroByte(const WindowBytes& bytes) {
  const __m128i smallest = _mm_min_epu8(_mm_min_epu8(bytes.quarter[0], bytes.quarter[1]),
                                        _mm_min_epu8(bytes.quarter[2], bytes.quarter[3]));
  return _mm_movemask_epi8(Zeros(smallest)) != 0;
}
}  // namespace

void ClassifyWindow(LPCWSTR position, TokenWindow& window) {
  const auto address = reinterpret_cast<std::uintptr_t>(position);
  if ((address & 1) != 0) {
    ClassifyWindowPortably(position, window);  // blocks of units would split a unit
    return;
  }
  // From the position on: into the next page too where the text goes on
  // there, which a NUL-free rest of this page shows; otherwise from as far
  // back as the page's end requires.
  const std::uintptr_t pageEnd = (address | (platform::kSmallestPageBytes - 1)) + 1;
  std::uintptr_t baseAddress = address;
  std::uint64_t copyStarts = ~std::uint64_t{0};
  if (address <= pageEnd - (kWindowBytes + kShortTokenBytes)) {
    // every short token's copy stays in the page
  } else if (address <= pageEnd - kWindowBytes) {
    copyStarts = BlockCopyStartsInPage(address, pageEnd);
  } else if (HasNulBeforePageEnd(address, pageEnd)) {
    baseAddress = pageEnd - kWindowBytes;
    copyStarts = BlockCopyStartsInPage(baseAddress, pageEnd);
  }
  const auto* blocks = reinterpret_cast<const __m128i*>(baseAddress);
  const auto base = reinterpret_cast<LPCWSTR>(baseAddress);

  // Nearly every window holds neither the NUL nor a unit from 0x8000: its
  // units above ASCII are then the bytes with the high bit set.
  WindowBytes bytes = PackedAsTheyAre(blocks);
  std::uint64_t zeros = 0;
  std::uint64_t aboveAscii = 0;
  if (!HasZeroByte(bytes)) {
    if (HasHighBit(bytes)) aboveAscii = Mask<HighBits>(bytes);
  } else {
    bytes = PackedWithAboveAsciiMarked(blocks);
    zeros = Mask<Zeros>(bytes);
    aboveAscii = Mask<AboveAscii>(bytes);
  }
  const std::size_t offset = (address - baseAddress) / sizeof(WCHAR);
  const bool nextAboveAscii = (zeros >> offset) == 0 && base[TokenWindow::kUnits] > kLastAscii;
  Keep(window, base, Mask<Blanks>(bytes), Mask<Quotes>(bytes), zeros, aboveAscii, nextAboveAscii,
       copyStarts);
}
#else
void ClassifyWindow(LPCWSTR position, TokenWindow& window) {
  ClassifyWindowPortably(position, window);
}
#endif
