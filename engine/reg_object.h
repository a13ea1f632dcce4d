#pragma once
// The registrar of one registration item: its replacement variables.

#include <cstdint>

#include "common/hresult.h"
#include "platform/com.h"
#include "platform/sync.h"

// Name/value pairs in definition order. Names need not be unique; the oldest
// definition of a name wins. Every copy is a block of its own that never moves,
// so a value handed out stays valid until the pairs are cleared.
// Callers hold the registrar's lock around every operation.
class CReplacementTable {
 public:
  CReplacementTable() = default;
  CReplacementTable(const CReplacementTable&) = delete;
  CReplacementTable& operator=(const CReplacementTable&) = delete;
  ~CReplacementTable();

  bool Insert(LPCWSTR name, LPCWSTR value);
  LPCWSTR FindValue(LPCWSTR name) const;
  HRESULT Clear();

  std::int32_t Count() const { return count; }

 private:
  LPWSTR* names = nullptr;
  LPWSTR* values = nullptr;
  std::int32_t count = 0;
};

class IRegistrarBase : public platform::IUnknown {
 public:
  virtual HRESULT DefineReplacement(LPCWSTR name, LPCWSTR value) = 0;
  virtual HRESULT ResetReplacements() = 0;

 protected:
  ~IRegistrarBase() = default;
};

// A plain local object: AddRef and Release count nothing.
class CRegObject : public IRegistrarBase {
 public:
  CRegObject();
  CRegObject(const CRegObject&) = delete;
  CRegObject& operator=(const CRegObject&) = delete;
  virtual ~CRegObject();

  HRESULT QueryInterface(platform::REFIID iid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT DefineReplacement(LPCWSTR name, LPCWSTR value) override;
  HRESULT ResetReplacements() override;

  // The value of the first variable of that name, looked up under the lock.
  // Values never move, so the text stays valid after the lock is left.
  LPCWSTR LookUpValue(LPCWSTR name);

  bool LockReady() const { return lockReady; }
  const CReplacementTable& Table() const { return table; }

 private:
  void EnterLock();
  void LeaveLock();

  CReplacementTable table;
  platform::CRITICAL_SECTION lock;
  bool lockReady = false;
};
