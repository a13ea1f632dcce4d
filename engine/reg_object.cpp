#include "engine/reg_object.h"

#include "common/text.h"
#include "platform/memory.h"
#include "platform/text.h"

namespace {

LPWSTR CopyText(LPCWSTR text) {
  const std::size_t units = TextLength(text) + 1;
  auto* copy = static_cast<LPWSTR>(platform::HeapAllocate(units * sizeof(WCHAR)));
  if (copy != nullptr) {
    for (std::size_t i = 0; i < units; ++i) copy[i] = text[i];
  }
  return copy;
}

// Grows an array of text pointers by exactly one element.
bool GrowByOne(LPWSTR*& array, std::int32_t count) {
  void* grown = platform::HeapReallocate(array, (static_cast<std::size_t>(count) + 1) * sizeof(LPWSTR));
  if (grown == nullptr) return false;
  array = static_cast<LPWSTR*>(grown);
  return true;
}

}  // namespace

CReplacementTable::~CReplacementTable() { Clear(); }

bool CReplacementTable::Insert(LPCWSTR name, LPCWSTR value) {
  if (name == nullptr || value == nullptr) return false;
  LPWSTR nameCopy = CopyText(name);
  LPWSTR valueCopy = CopyText(value);
  if (nameCopy == nullptr || valueCopy == nullptr || !GrowByOne(names, count) ||
      !GrowByOne(values, count)) {
    platform::HeapRelease(nameCopy);
    platform::HeapRelease(valueCopy);
    return false;
  }
  names[count] = nameCopy;
  values[count] = valueCopy;
  ++count;
  return true;
}

LPCWSTR CReplacementTable::FindValue(LPCWSTR name) const {
  for (std::int32_t i = 0; i < count; ++i) {
    if (EqualsIgnoringCase(names[i], name)) return values[i];
  }
  return nullptr;
}

HRESULT CReplacementTable::Clear() {
  for (std::int32_t i = 0; i < count; ++i) {
    platform::HeapRelease(names[i]);
    platform::HeapRelease(values[i]);
  }
  platform::HeapRelease(names);
  platform::HeapRelease(values);
  names = nullptr;
  values = nullptr;
  count = 0;
  return S_OK;
}

CRegObject::CRegObject() {
  // A failure that leaves no last error still counts as ready, as
  // HRESULT_FROM_WIN32(0) is success.
  const HRESULT hr = platform::InitializeCriticalSectionEx(&lock, 0, 0) ? S_OK
                                                                        : HresultFromLastError();
  lockReady = SUCCEEDED(hr);
}

CRegObject::~CRegObject() {
  EnterLock();
  table.Clear();
  LeaveLock();
  if (lockReady) {
    lockReady = false;
    platform::DeleteCriticalSection(&lock);
  }
}

// A lock that never came up is not taken: the run is single-threaded, and
// entering an uninitialised lock is undefined.
void CRegObject::EnterLock() {
  if (lockReady) platform::EnterCriticalSection(&lock);
}

void CRegObject::LeaveLock() {
  if (lockReady) platform::LeaveCriticalSection(&lock);
}

HRESULT CRegObject::QueryInterface(platform::REFIID, void**) { return E_NOTIMPL; }
ULONG CRegObject::AddRef() { return 1; }
ULONG CRegObject::Release() { return 0; }

HRESULT CRegObject::DefineReplacement(LPCWSTR name, LPCWSTR value) {
  if (name == nullptr || value == nullptr) return E_INVALIDARG;
  EnterLock();
  const bool stored = table.Insert(name, value);
  LeaveLock();
  return stored ? S_OK : E_OUTOFMEMORY;
}

HRESULT CRegObject::ResetReplacements() {
  EnterLock();
  table.Clear();
  LeaveLock();
  return S_OK;
}

LPCWSTR CRegObject::LookUpValue(LPCWSTR name) {
  EnterLock();
  LPCWSTR value = table.FindValue(name);
  LeaveLock();
  return value;
}
