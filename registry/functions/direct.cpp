// The registry functions of registry/registry_functions.h as the platform's own:
// each is one jump to the platform function of the same name.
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

LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, DWORD* nameLength, DWORD* reserved,
                      LPWSTR keyClass, DWORD* classLength, FILETIME* lastWriteTime) {
  return platform::RegEnumKeyExW(key, index, name, nameLength, reserved, keyClass, classLength,
                                 lastWriteTime);
}

LSTATUS RegQueryInfoKeyW(HKEY key, LPWSTR keyClass, DWORD* classLength, DWORD* reserved,
                         DWORD* subKeys, DWORD* maxSubKeyLength, DWORD* maxClassLength,
                         DWORD* values, DWORD* maxValueNameLength, DWORD* maxValueLength,
                         DWORD* securityDescriptor, FILETIME* lastWriteTime) {
  return platform::RegQueryInfoKeyW(key, keyClass, classLength, reserved, subKeys, maxSubKeyLength,
                                    maxClassLength, values, maxValueNameLength, maxValueLength,
                                    securityDescriptor, lastWriteTime);
}

LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                       DWORD size) {
  return platform::RegSetValueExW(key, valueName, reserved, type, data, size);
}

LSTATUS RegDeleteValueW(HKEY key, LPCWSTR valueName) {
  return platform::RegDeleteValueW(key, valueName);
}

LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, DWORD* reserved, DWORD* type, BYTE* data,
                         DWORD* size) {
  return platform::RegQueryValueExW(key, valueName, reserved, type, data, size);
}

LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR valueName, DWORD* valueNameLength,
                      DWORD* reserved, DWORD* type, BYTE* data, DWORD* size) {
  return platform::RegEnumValueW(key, index, valueName, valueNameLength, reserved, type, data,
                                 size);
}

void BeginJournalItem(LPCWSTR) {}

HMODULE GetModuleHandleW(LPCWSTR moduleName) { return platform::GetModuleHandleW(moduleName); }

FARPROC GetProcAddress(HMODULE module, const char* procName) {
  return platform::GetProcAddress(module, procName);
}

}  // namespace registry_functions
