#pragma once
// The engine's only door to the registry: one object wraps one key handle,
// either owned (opened or created here) or borrowed from its owner.
// Every operation returns the registry's own Win32 status; none allocates or throws.

#include "platform/platform.h"
#include "platform/registry.h"

class CRegistryKey {
 public:
  CRegistryKey() = default;
  CRegistryKey(const CRegistryKey&) = delete;
  CRegistryKey& operator=(const CRegistryKey&) = delete;
  ~CRegistryKey();

  // A null name opens a second handle to the parent itself.
  platform::LONG OpenKey(platform::HKEY parent, platform::LPCWSTR name, platform::REGSAM access);
  platform::LONG CreateKey(platform::HKEY parent, platform::LPCWSTR name, platform::LPWSTR keyClass,
                           platform::DWORD options, platform::REGSAM access,
                           void* securityAttributes, platform::DWORD* disposition);
  platform::LONG CloseKey();

  platform::LONG DeleteChildKey(platform::LPCWSTR name);
  platform::LONG DeleteKeyTree(platform::LPCWSTR name);
  bool HasChildKeys() const;

  // A null value name is the key's default value.
  platform::LONG WriteString(platform::LPCWSTR valueName, platform::LPCWSTR text,
                             platform::DWORD type);
  platform::LONG WriteMultiString(platform::LPCWSTR valueName, platform::LPCWSTR data);
  platform::LONG WriteDword(platform::LPCWSTR valueName, platform::DWORD value);
  platform::LONG WriteBinary(platform::LPCWSTR valueName, const platform::BYTE* bytes,
                             platform::DWORD count);
  platform::LONG RemoveValue(platform::LPCWSTR valueName);

  // Inline, as the key block walk borrows its parent for every named value.
  void BorrowHandle(platform::HKEY borrowed) {
    handle = borrowed;
    viewBits = 0;
  }
  void DropHandle() {
    handle = nullptr;
    viewBits = 0;
  }

  platform::HKEY Handle() const { return handle; }
  platform::DWORD ViewBits() const { return viewBits; }

 private:
  platform::LONG ReplaceHandle(platform::HKEY opened, platform::REGSAM access);

  platform::HKEY handle = nullptr;
  platform::DWORD viewBits = 0;
};
