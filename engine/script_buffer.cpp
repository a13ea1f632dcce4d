#include "engine/script_buffer.h"

#include <limits>

#include "common/exceptions.h"
#include "common/text.h"
#include "platform/memory.h"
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

LPWSTR CScriptBuffer::HandOver() {
  LPWSTR text = block;
  block = nullptr;
  return text;
}
