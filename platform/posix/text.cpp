// Character steps, comparison and bounded copies.
#include "platform/text.h"

#include <locale.h>
#include <wctype.h>

#include <cerrno>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/page_reads.h"
#include "platform/posix/utf8.h"
#include "platform/registry_model/case_folding.h"

namespace platform {
namespace {

using posix::IsHighSurrogate;
using posix::IsLowSurrogate;

// Moves both positions past the units that the two texts share, up to the
// first one that differs or ends the texts, eight units at a time: a name that
// matches is most of the store's comparisons.
#if defined(__SSE2__)
void PassEqualUnits(LPCWSTR& left, LPCWSTR& right) {
  while (BlockStaysInPage(left, kBlockReadBytes) && BlockStaysInPage(right, kBlockReadBytes)) {
    const __m128i a = LoadBlockPastEnd(left);
    const __m128i b = LoadBlockPastEnd(right);
    // Units that differ, or where the left text ends (the right one ends there
    // too, or differs).
    const unsigned stops =
        ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(a, b))) & 0xFFFFu;
    const unsigned ends =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(a, _mm_setzero_si128())));
    if ((stops | ends) != 0) {
      const unsigned units = static_cast<unsigned>(__builtin_ctz(stops | ends)) / 2;
      left += units;
      right += units;
      return;
    }
    left += kBlockReadBytes / sizeof(WCHAR);
    right += kBlockReadBytes / sizeof(WCHAR);
  }
}
#else
void PassEqualUnits(LPCWSTR&, LPCWSTR&) {}
#endif

}  // namespace

int lstrcmpiW(LPCWSTR left, LPCWSTR right) {
  if (left == nullptr || right == nullptr) return (left == nullptr) - (right == nullptr);
  PassEqualUnits(left, right);
  for (;; ++left, ++right) {
    // Units that are equal fold alike: most of a name that matches.
    if (*left == *right) {
      if (*left == 0) return 0;
      continue;
    }
    const WCHAR a = registry_model::FoldCase(*left);
    const WCHAR b = registry_model::FoldCase(*right);
    if (a != b) return a < b ? -1 : 1;
    if (a == 0) return 0;
  }
}

bool ComparesFoldingEachUnit() { return true; }

// One code point: a surrogate pair is one step.
LPWSTR CharNextW(LPCWSTR position) {
  if (*position == 0) return const_cast<LPWSTR>(position);
  if (IsHighSurrogate(position[0]) && IsLowSurrogate(position[1])) {
    return const_cast<LPWSTR>(position + 2);
  }
  return const_cast<LPWSTR>(position + 1);
}

errno_t memcpy_s(void* destination, rsize_t destinationSize, const void* source, rsize_t count) {
  if (count == 0) return kCopyOk;
  if (destination == nullptr) return EINVAL;
  if (source == nullptr) {
    std::memset(destination, 0, destinationSize);
    return EINVAL;
  }
  if (count > destinationSize) {
    std::memset(destination, 0, destinationSize);
    return ERANGE;
  }
  std::memcpy(destination, source, count);
  return kCopyOk;
}

errno_t wcsncpy_s(WCHAR* destination, rsize_t destinationUnits, const WCHAR* source,
                  rsize_t count) {
  if (destination == nullptr || destinationUnits == 0) return EINVAL;
  if (source == nullptr) {
    destination[0] = 0;
    return EINVAL;
  }
  rsize_t length = 0;
  while (length < count && source[length] != 0) ++length;
  if (length >= destinationUnits) {
    if (count != kTruncate) {
      destination[0] = 0;
      return ERANGE;
    }
    length = destinationUnits - 1;
    std::memcpy(destination, source, length * sizeof(WCHAR));
    destination[length] = 0;
    return kCopyTruncated;
  }
  std::memcpy(destination, source, length * sizeof(WCHAR));
  destination[length] = 0;
  return kCopyOk;
}

}  // namespace platform
