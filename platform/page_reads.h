#pragma once
// Reading text in whole blocks of a few units: a block may reach past the
// text's terminating NUL, which is harmless while the block stays inside the
// page that holds its first byte, since a read within a mapped page cannot
// fault. The address sanitizer cannot know that the bytes past the NUL are
// never used, so a function that reads so is marked to be left alone by it;
// in that build it is not inlined either, so that the mark holds in every
// caller.

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define ZURREG_READS_PAST_END __attribute__((no_sanitize_address, noinline))
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZURREG_READS_PAST_END __attribute__((no_sanitize_address, noinline))
#endif
#endif
#ifndef ZURREG_READS_PAST_END
#define ZURREG_READS_PAST_END
#endif

namespace platform {

inline constexpr std::uintptr_t kSmallestPageBytes = 4096;

// What one SSE2 load reads: 16 bytes, eight UTF-16 units.
inline constexpr std::size_t kBlockReadBytes = 16;

// True when `bytes` bytes from `address` lie in one page.
inline bool BlockStaysInPage(const void* address, std::size_t bytes) {
  return (reinterpret_cast<std::uintptr_t>(address) & (kSmallestPageBytes - 1)) <=
         kSmallestPageBytes - bytes;
}

#if defined(__SSE2__)
// One block of eight units at `at`, which may reach before the text or past
// its NUL. Only this read is left alone by the address sanitizer; what its
// callers do with the units, stores included, is checked as any other code.
ZURREG_READS_PAST_END inline __m128i LoadBlockPastEnd(const void* at) {
  return _mm_loadu_si128(static_cast<const __m128i*>(at));
}

// Sixteen units, two blocks, read the same way.
struct SixteenUnits {
  __m128i low;
  __m128i high;
};

inline SixteenUnits LoadSixteenUnitsPastEnd(const char16_t* at) {
  return {LoadBlockPastEnd(at), LoadBlockPastEnd(at + 8)};
}

// Bit i set when unit i of the sixteen is `unit` or NUL.
inline unsigned UnitOrEndMask(const SixteenUnits& units, char16_t unit) {
  const __m128i wanted = _mm_set1_epi16(static_cast<short>(unit));
  const __m128i zero = _mm_setzero_si128();
  const __m128i hits = _mm_packs_epi16(
      _mm_or_si128(_mm_cmpeq_epi16(units.low, wanted), _mm_cmpeq_epi16(units.low, zero)),
      _mm_or_si128(_mm_cmpeq_epi16(units.high, wanted), _mm_cmpeq_epi16(units.high, zero)));
  return static_cast<unsigned>(_mm_movemask_epi8(hits));
}
#endif

}  // namespace platform
