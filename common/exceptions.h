#pragma once
// The exception family. Only buffer helpers raise these; the script file
// runner and value writing turn them back into result codes.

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
