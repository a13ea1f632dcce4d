/*
 * Maps failure codes to exceptions whose Result() gives an HRESULT back.
 */
#include "common/exceptions.h"

#include "platform/text.h"

void ThrowHresult(HRESULT hr) {
  if (hr == E_OUTOFMEMORY) throw COutOfMemoryException();
  // Success codes are not filtered out: even S_OK is thrown.
  throw CHresultException(hr);
}

void CheckCopyResult(platform::errno_t result) {
  if (result == platform::kCopyOk || result == platform::kCopyTruncated) return;
  if (result == platform::kCopyOutOfMemory) throw COutOfMemoryException();
  throw CInvalidArgumentException();
}
