#include "registry/registry_key.h"

#include "registry/registry_functions.h"

using platform::BYTE;
using platform::DWORD;
using platform::HKEY;
using platform::LONG;
using platform::LPCWSTR;
using platform::LPWSTR;
using platform::WCHAR;

namespace {

// RegDeleteKeyExW, looked up once per process: older systems lack it.
// Written without a lock, since the engine runs on one thread.
platform::RegDeleteKeyExWFunction deleteKeyEx = nullptr;
bool deleteKeyExLookedUp = false;

platform::RegDeleteKeyExWFunction FindDeleteKeyEx() {
  if (!deleteKeyExLookedUp) {
    deleteKeyExLookedUp = true;
    const platform::HMODULE library = registry_functions::GetModuleHandleW(u"Advapi32.dll");
    if (library != nullptr) {
      deleteKeyEx = reinterpret_cast<platform::RegDeleteKeyExWFunction>(
          registry_functions::GetProcAddress(library, "RegDeleteKeyExW"));
    }
  }
  return deleteKeyEx;
}

// A child name of up to 255 units and its terminator.
constexpr DWORD kChildNameUnits = 256;

}  // namespace

CRegistryKey::~CRegistryKey() { CloseKey(); }

LONG CRegistryKey::ReplaceHandle(HKEY opened, platform::REGSAM access) {
  LONG closeStatus = platform::ERROR_SUCCESS;
  if (handle != nullptr) {
    closeStatus = registry_functions::RegCloseKey(handle);
    handle = nullptr;
  }
  handle = opened;
  viewBits = access & platform::KEY_VIEW_BITS;
  return closeStatus;
}

LONG CRegistryKey::OpenKey(HKEY parent, LPCWSTR name, platform::REGSAM access) {
  HKEY opened = nullptr;
  const LONG status = registry_functions::RegOpenKeyExW(parent, name, 0, access, &opened);
  if (status != platform::ERROR_SUCCESS) return status;
  return ReplaceHandle(opened, access);
}

LONG CRegistryKey::CreateKey(HKEY parent, LPCWSTR name, LPWSTR keyClass, DWORD options,
                             platform::REGSAM access, void* securityAttributes,
                             DWORD* disposition) {
  HKEY created = nullptr;
  DWORD createdDisposition = 0;
  const LONG status =
      registry_functions::RegCreateKeyExW(parent, name, 0, keyClass, options, access,
                                          securityAttributes, &created, &createdDisposition);
  if (status != platform::ERROR_SUCCESS) return status;
  if (disposition != nullptr) *disposition = createdDisposition;
  return ReplaceHandle(created, access);
}

LONG CRegistryKey::CloseKey() {
  LONG status = platform::ERROR_SUCCESS;
  if (handle != nullptr) {
    status = registry_functions::RegCloseKey(handle);
    handle = nullptr;
  }
  viewBits = 0;
  return status;
}

LONG CRegistryKey::DeleteChildKey(LPCWSTR name) {
  const platform::RegDeleteKeyExWFunction deleteWithView = FindDeleteKeyEx();
  if (deleteWithView != nullptr) return deleteWithView(handle, name, viewBits, 0);
  return registry_functions::RegDeleteKeyW(handle, name);
}

LONG CRegistryKey::DeleteKeyTree(LPCWSTR name) {
  CRegistryKey child;
  const LONG opened =
      child.OpenKey(handle, name, platform::KEY_READ | platform::KEY_WRITE | viewBits);
  if (opened != platform::ERROR_SUCCESS) return opened;

  // Index 0 each time: where the next remaining child key stands once the
  // previous one is gone.
  WCHAR childName[kChildNameUnits];
  for (;;) {
    DWORD length = kChildNameUnits;
    if (registry_functions::RegEnumKeyExW(child.handle, 0, childName, &length, nullptr, nullptr,
                                          nullptr, nullptr) != platform::ERROR_SUCCESS) {
      break;
    }
    const LONG deleted = child.DeleteKeyTree(childName);
    if (deleted != platform::ERROR_SUCCESS) return deleted;  // the child closes on the way out
  }
  child.CloseKey();
  return DeleteChildKey(name);
}

bool CRegistryKey::HasChildKeys() const {
  DWORD childKeys = 0;
  const LONG status =
      registry_functions::RegQueryInfoKeyW(handle, nullptr, nullptr, nullptr, &childKeys, nullptr,
                                           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  return status == platform::ERROR_SUCCESS && childKeys > 0;
}

LONG CRegistryKey::WriteString(LPCWSTR valueName, LPCWSTR text, DWORD type) {
  if (text == nullptr) return platform::ERROR_INVALID_DATA;
  LPCWSTR end = text;
  while (*end != 0) ++end;
  const auto units = static_cast<DWORD>(end - text);
  return registry_functions::RegSetValueExW(
      handle, valueName, 0, type, reinterpret_cast<const BYTE*>(text), (units + 1) * sizeof(WCHAR));
}

LONG CRegistryKey::WriteMultiString(LPCWSTR valueName, LPCWSTR data) {
  if (data == nullptr) return platform::ERROR_INVALID_DATA;
  // Each string with its terminator, up to and including the first empty one.
  DWORD units = 0;
  for (;;) {
    const DWORD start = units;
    while (data[units] != 0) ++units;
    ++units;
    if (units - start == 1) break;
  }
  return registry_functions::RegSetValueExW(handle, valueName, 0, platform::REG_MULTI_SZ,
                                            reinterpret_cast<const BYTE*>(data),
                                            units * sizeof(WCHAR));
}

LONG CRegistryKey::WriteDword(LPCWSTR valueName, DWORD value) {
  const BYTE bytes[4] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8),
                         static_cast<BYTE>(value >> 16), static_cast<BYTE>(value >> 24)};
  return registry_functions::RegSetValueExW(handle, valueName, 0, platform::REG_DWORD, bytes,
                                            sizeof bytes);
}

LONG CRegistryKey::WriteBinary(LPCWSTR valueName, const BYTE* bytes, DWORD count) {
  return registry_functions::RegSetValueExW(handle, valueName, 0, platform::REG_BINARY, bytes,
                                            count);
}

LONG CRegistryKey::RemoveValue(LPCWSTR valueName) {
  return registry_functions::RegDeleteValueW(handle, valueName);
}
