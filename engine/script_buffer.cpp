#include "engine/script_buffer.h"

#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/exceptions.h"
#include "common/text.h"
#include "platform/memory.h"
#include "platform/page_reads.h"
#include "platform/text.h"

namespace {
constexpr std::int32_t kSmallestRequest = 100;
constexpr std::int32_t kCapacityForSmallRequests = 1000;
// Doubling a capacity above this would leave the signed 32-bit range.
constexpr std::int32_t kLargestDoublableCapacity = 0x3FFFFFFF;

platform::SIZE_T BytesFor(std::int32_t units) {
  return static_cast<platform::SIZE_T>(units) * sizeof(WCHAR);
}
}  // namespace

CScriptBuffer::CScriptBuffer(std::int32_t requestedCapacity)
    : capacity(requestedCapacity < kSmallestRequest ? kCapacityForSmallRequests
                                                    : requestedCapacity),
      block(static_cast<LPWSTR>(platform::CoTaskMemAlloc(BytesFor(capacity)))) {
  if (block != nullptr) block[0] = 0;
}

CScriptBuffer::~CScriptBuffer() { platform::CoTaskMemFree(block); }

bool CScriptBuffer::AppendSlowly(LPCWSTR text, std::int32_t count) {
  if (block == nullptr || count < 0) return false;
  const std::int64_t needed = std::int64_t{length} + count + 1;
  if (needed > std::numeric_limits<std::int32_t>::max()) return false;

  if (needed >= capacity) {
    std::int32_t grown = capacity;
    while (grown <= needed) {
      if (grown > kLargestDoublableCapacity) return false;
      grown *= 2;
    }
    void* moved = platform::CoTaskMemRealloc(block, BytesFor(grown));
    if (moved == nullptr) return false;
    block = static_cast<LPWSTR>(moved);
    capacity = grown;
  }

  CheckCopyResult(
      platform::memcpy_s(block + length, BytesFor(capacity - length), text, BytesFor(count)));
  length += count;
  block[length] = 0;
  return true;
}

bool CScriptBuffer::AppendString(LPCWSTR text) {
  if (text == nullptr) return false;
  const std::size_t units = TextLength(text);
  if (units > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return false;
  return Append(text, static_cast<std::int32_t>(units));
}

#if defined(__SSE2__)
namespace {
constexpr std::int32_t kBlockUnits = 16;

// Copies the 16 units at `text`, which may reach past its NUL, to
// `destination` and returns how many come before the first `stop` or NUL
// among them: 16 when there is none.
std::int32_t CopyBlockUpTo(LPCWSTR text, WCHAR* destination, WCHAR stop) {
  const platform::SixteenUnits units = platform::LoadSixteenUnitsPastEnd(text);
  auto* to = reinterpret_cast<__m128i*>(destination);
  _mm_storeu_si128(to, units.low);
  _mm_storeu_si128(to + 1, units.high);
  const unsigned mask = platform::UnitOrEndMask(units, stop) | 1u << kBlockUnits;
  return static_cast<std::int32_t>(__builtin_ctz(mask));
}
}  // namespace
#endif

LPCWSTR CScriptBuffer::AppendUpTo(LPCWSTR text, WCHAR stop) {
#if defined(__SSE2__)
  // Whole blocks copied while they fit with their terminator: the run then
  // fits as well, where Append would not have grown either. The rest as one
  // Append of the rest of the run, as large as Append of the whole would be.
  const std::int32_t lengthBefore = length;
  if (block != nullptr) {
    while (capacity - length > kBlockUnits &&
           platform::BlockStaysInPage(text, kBlockUnits * sizeof(WCHAR))) {
      const std::int32_t units = CopyBlockUpTo(text, block + length, stop);
      length += units;
      text += units;
      if (units < kBlockUnits) {
        block[length] = 0;
        return text;
      }
    }
    block[length] = 0;
  }
#endif
  const LPCWSTR end = FindUnitOrEnd(text, stop);
  if (!Append(text, static_cast<std::int32_t>(end - text))) {
#if defined(__SSE2__)
    // The old text, as a failed Append keeps it.
    length = lengthBefore;
    if (block != nullptr) block[length] = 0;
#endif
    return nullptr;
  }
  return end;
}

LPWSTR CScriptBuffer::HandOver() {
  LPWSTR text = block;
  block = nullptr;
  return text;
}
