#include "common/text.h"

#include <cstdint>

#include "platform/page_reads.h"
#include "platform/text.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define ZURREG_SCAN_SSE2 1
#endif

// The scan reads whole aligned 16-byte blocks, which never cross a page.

#if ZURREG_SCAN_SSE2
namespace {
// Bit 2i of the mask is set when unit i of the 16-byte block is NUL or `wanted`.
inline unsigned MatchMask(const WCHAR* block, __m128i wanted) {
  const __m128i units = platform::LoadBlockPastEnd(block);
  const __m128i hits =
      _mm_or_si128(_mm_cmpeq_epi16(units, wanted), _mm_cmpeq_epi16(units, _mm_setzero_si128()));
  return static_cast<unsigned>(_mm_movemask_epi8(hits));
}

LPCWSTR At(const WCHAR* block, unsigned mask) {
  return reinterpret_cast<LPCWSTR>(reinterpret_cast<const char*>(block) + __builtin_ctz(mask));
}
}  // namespace
#endif

LPCWSTR FindUnitOrEnd(LPCWSTR text, WCHAR unit) {
#if ZURREG_SCAN_SSE2
  // Units are 2-byte aligned, so an aligned block never splits one.
  if ((reinterpret_cast<std::uintptr_t>(text) & 1) == 0) {
    constexpr std::uintptr_t kBlockBytes = 16;
    constexpr std::size_t kBlockUnits = kBlockBytes / sizeof(WCHAR);
    const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(text);
    const WCHAR* block = reinterpret_cast<const WCHAR*>(address & ~(kBlockBytes - 1));
    const __m128i wanted = _mm_set1_epi16(static_cast<short>(unit));
    // The units before the text in the first block do not count.
    const unsigned skipped = static_cast<unsigned>(address & (kBlockBytes - 1));
    unsigned mask = MatchMask(block, wanted) >> skipped << skipped;
    if (mask != 0) return At(block, mask);
    block += kBlockUnits;
    // Pairs of blocks from a 32-byte boundary on, so that a pair never
    // reaches into the page after the one that holds the end.
    if ((reinterpret_cast<std::uintptr_t>(block) & kBlockBytes) != 0) {
      if ((mask = MatchMask(block, wanted)) != 0) return At(block, mask);
      block += kBlockUnits;
    }
    for (;; block += 2 * kBlockUnits) {
      const unsigned first = MatchMask(block, wanted);
      const unsigned second = MatchMask(block + kBlockUnits, wanted);
      if ((first | second) != 0) {
        return first != 0 ? At(block, first) : At(block + kBlockUnits, second);
      }
    }
  }
#endif
  while (*text != 0 && *text != unit) ++text;
  return text;
}

bool text_detail::EqualsIgnoringCaseFromStart(LPCWSTR left, LPCWSTR right) {
  if (left != nullptr && right != nullptr) {
    // Where the platform compares as the user's language does (Windows: i and
    // I are two letters in Turkish, "ccs" is "cscs" in Hungarian), only strings
    // equal unit for unit are told apart here.
    const bool foldsEachUnit = platform::ComparesFoldingEachUnit();
    for (LPCWSTR l = left, r = right;; ++l, ++r) {
      // Strings equal unit for unit are equal in any comparison.
      if (*l == *r) {
        if (*l == 0) return true;
        continue;
      }
      if (!foldsEachUnit) break;
      const WCHAR a = FoldedAlphanumeric(*l);
      const WCHAR b = FoldedAlphanumeric(*r);
      if ((a == 0 && *l != 0) || (b == 0 && *r != 0)) break;
      // Two letters or digits that differ, or one where the other string ends.
      if (a != b) return false;
    }
  }
  return platform::lstrcmpiW(left, right) == 0;
}

std::size_t TextLength(LPCWSTR text) {
  return static_cast<std::size_t>(FindUnitOrEnd(text, 0) - text);
}
