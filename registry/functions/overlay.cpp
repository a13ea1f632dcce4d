// The registry functions of registry/registry_functions.h over zurcheck's
// overlay: every change stays in the process.
#include <cstring>

#include "registry/overlay/registry_overlay.h"
#include "registry/registry_functions.h"

RegistryOverlay& ProcessRegistryOverlay() {
  static RegistryOverlay overlay;
  return overlay;
}

namespace registry_functions {
namespace {

LSTATUS ZURREG_SYSTEM_CALL DeleteKeyWithView(HKEY key, LPCWSTR subKey, REGSAM view,
                                             DWORD reserved) {
  return ProcessRegistryOverlay().RegDeleteKeyExW(key, subKey, view, reserved);
}

}  // namespace

LSTATUS RegOpenKeyExW(HKEY parent, LPCWSTR subKey, DWORD options, REGSAM access, HKEY* result) {
  return ProcessRegistryOverlay().RegOpenKeyExW(parent, subKey, options, access, result);
}

LSTATUS RegCreateKeyExW(HKEY parent, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options,
                        REGSAM access, void* securityAttributes, HKEY* result, DWORD* disposition) {
  return ProcessRegistryOverlay().RegCreateKeyExW(parent, subKey, reserved, keyClass, options,
                                                  access, securityAttributes, result, disposition);
}

LSTATUS RegCloseKey(HKEY key) { return ProcessRegistryOverlay().RegCloseKey(key); }

LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey) {
  return ProcessRegistryOverlay().RegDeleteKeyW(key, subKey);
}

LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, DWORD* nameLength, DWORD* reserved,
                      LPWSTR keyClass, DWORD* classLength, FILETIME* lastWriteTime) {
  return ProcessRegistryOverlay().RegEnumKeyExW(key, index, name, nameLength, reserved, keyClass,
                                                classLength, lastWriteTime);
}

LSTATUS RegQueryInfoKeyW(HKEY key, LPWSTR keyClass, DWORD* classLength, DWORD* reserved,
                         DWORD* subKeys, DWORD* maxSubKeyLength, DWORD* maxClassLength,
                         DWORD* values, DWORD* maxValueNameLength, DWORD* maxValueLength,
                         DWORD* securityDescriptor, FILETIME* lastWriteTime) {
  return ProcessRegistryOverlay().RegQueryInfoKeyW(
      key, keyClass, classLength, reserved, subKeys, maxSubKeyLength, maxClassLength, values,
      maxValueNameLength, maxValueLength, securityDescriptor, lastWriteTime);
}

LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                       DWORD size) {
  return ProcessRegistryOverlay().RegSetValueExW(key, valueName, reserved, type, data, size);
}

LSTATUS RegDeleteValueW(HKEY key, LPCWSTR valueName) {
  return ProcessRegistryOverlay().RegDeleteValueW(key, valueName);
}

LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, DWORD* reserved, DWORD* type, BYTE* data,
                         DWORD* size) {
  return ProcessRegistryOverlay().RegQueryValueExW(key, valueName, reserved, type, data, size);
}

LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR valueName, DWORD* valueNameLength,
                      DWORD* reserved, DWORD* type, BYTE* data, DWORD* size) {
  return ProcessRegistryOverlay().RegEnumValueW(key, index, valueName, valueNameLength, reserved,
                                                type, data, size);
}

void BeginJournalItem(LPCWSTR) {}

HMODULE GetModuleHandleW(LPCWSTR moduleName) { return platform::GetModuleHandleW(moduleName); }

// Where the system has RegDeleteKeyExW, the overlay's takes its place. No other
// function is handed out: nothing found this way may reach the real registry.
FARPROC GetProcAddress(HMODULE module, const char* procName) {
  if (procName == nullptr || std::strcmp(procName, "RegDeleteKeyExW") != 0) return nullptr;
  if (platform::GetProcAddress(module, procName) == nullptr) return nullptr;
  return reinterpret_cast<FARPROC>(&DeleteKeyWithView);
}

}  // namespace registry_functions
