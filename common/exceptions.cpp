#include "common/exceptions.h"

#include "platform/text.h"

namespace {
constexpr platform::errno_t kCopyOk = 0;
constexpr platform::errno_t kCopyOutOfMemory = 12;
}  // namespace

void ThrowHresult(HRESULT hr) {
  if (hr == E_OUTOFMEMORY) throw COutOfMemoryException();
  throw CHresultException(hr);
}

void CheckCopyResult(platform::errno_t result) {
  if (result == kCopyOk || result == platform::kCopyTruncated) return;
  if (result == kCopyOutOfMemory) throw COutOfMemoryException();
  throw CInvalidArgumentException();
}
