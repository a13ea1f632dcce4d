#pragma once
// The exception family. The scratch buffer raises these when it cannot give
// the room asked for, and CheckCopyResult when a bounded copy fails; the script
// file runner and value writing catch those of their buffers and turn them back
// into result codes. The copies of expansion are tested to fit before they are
// made, so the exceptions of their checks are not expected to be raised.

#include "common/hresult.h"
#include "platform/platform.h"

class CZurregException {
 public:
  virtual ~CZurregException() = default;
  virtual HRESULT Result() const = 0;
};

class COutOfMemoryException : public CZurregException {
 public:
  HRESULT Result() const override { return E_OUTOFMEMORY; }
};

class CHresultException : public CZurregException {
 public:
  explicit CHresultException(HRESULT hr) : hr(hr) {}
  HRESULT Result() const override { return hr; }

 private:
  HRESULT hr;
};

class CInvalidArgumentException : public CZurregException {
 public:
  HRESULT Result() const override { return E_INVALIDARG; }
};

// Raises the out-of-memory exception for E_OUTOFMEMORY, else one carrying hr.
[[noreturn]] void ThrowHresult(HRESULT hr);

// Checks the result of memcpy_s or wcsncpy_s: 0 and 80 (cut to fit) pass,
// 12 raises the out-of-memory exception, anything else the invalid-argument one.
void CheckCopyResult(platform::errno_t result);
