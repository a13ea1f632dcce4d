#pragma once
// The engine's only door to the registry: one object wraps one key handle,
// either owned (opened or created here) or borrowed from its owner.
// Every operation returns the registry's own Win32 status; none allocates or throws.

#include "common/types.h"
#include "platform/registry.h"

class CRegistryKey {
 public:
  CRegistryKey() = default;
  CRegistryKey(const CRegistryKey&) = delete;
  CRegistryKey& operator=(const CRegistryKey&) = delete;
  ~CRegistryKey();

  // A null name opens a second handle to the parent itself.
  LONG OpenKey(HKEY parent, LPCWSTR name, platform::REGSAM access);
  LONG CreateKey(HKEY parent, LPCWSTR name, LPWSTR keyClass, DWORD options,
                 platform::REGSAM access, void* securityAttributes, DWORD* disposition);
  LONG CloseKey();

  LONG DeleteChildKey(LPCWSTR name);
  LONG DeleteKeyTree(LPCWSTR name);
  bool HasChildKeys() const;

  // A null value name is the key's default value.
  LONG WriteString(LPCWSTR valueName, LPCWSTR text, DWORD type);
  LONG WriteMultiString(LPCWSTR valueName, LPCWSTR data);
  LONG WriteDword(LPCWSTR valueName, DWORD value);
  LONG WriteBinary(LPCWSTR valueName, const BYTE* bytes, DWORD count);
  LONG RemoveValue(LPCWSTR valueName);

  void BorrowHandle(HKEY borrowed);
  void DropHandle();

  HKEY Handle() const { return handle; }
  DWORD ViewBits() const { return viewBits; }

 private:
  LONG ReplaceHandle(HKEY opened, platform::REGSAM access);

  HKEY handle = nullptr;
  DWORD viewBits = 0;
};
