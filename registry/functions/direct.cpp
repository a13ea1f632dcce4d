// The registry functions of registry/registry_functions.h as the platform's own:
// each is one jump to the platform function of the same name (those that only
// read are in platform_reads.cpp, shared with the journaled ones).
#include "registry/registry_functions.h"

namespace registry_functions {

LSTATUS RegOpenKeyExW(HKEY parent, LPCWSTR subKey, DWORD options, REGSAM access, HKEY* result) {
  return platform::RegOpenKeyExW(parent, subKey, options, access, result);
}

LSTATUS RegCreateKeyExW(HKEY parent, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options,
                        REGSAM access, void* securityAttributes, HKEY* result, DWORD* disposition) {
  return platform::RegCreateKeyExW(parent, subKey, reserved, keyClass, options, access,
                                   securityAttributes, result, disposition);
}

LSTATUS RegCloseKey(HKEY key) { return platform::RegCloseKey(key); }

LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey) { return platform::RegDeleteKeyW(key, subKey); }

LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                       DWORD size) {
  return platform::RegSetValueExW(key, valueName, reserved, type, data, size);
}

LSTATUS RegDeleteValueW(HKEY key, LPCWSTR valueName) {
  return platform::RegDeleteValueW(key, valueName);
}

void BeginJournalItem(LPCWSTR) {}

FARPROC GetProcAddress(HMODULE module, const char* procName) {
  return platform::GetProcAddress(module, procName);
}

}  // namespace registry_functions
