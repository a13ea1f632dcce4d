// The registry functions of registry/registry_functions.h that only read, as
// the platform's own: the same for the platform's registry with or without
// zurreg's journal, which records changes alone.
#include "registry/registry_functions.h"

namespace registry_functions {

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

LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, DWORD* reserved, DWORD* type, BYTE* data,
                         DWORD* size) {
  return platform::RegQueryValueExW(key, valueName, reserved, type, data, size);
}

LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR valueName, DWORD* valueNameLength,
                      DWORD* reserved, DWORD* type, BYTE* data, DWORD* size) {
  return platform::RegEnumValueW(key, index, valueName, valueNameLength, reserved, type, data,
                                 size);
}

HMODULE GetModuleHandleW(LPCWSTR moduleName) { return platform::GetModuleHandleW(moduleName); }

}  // namespace registry_functions
