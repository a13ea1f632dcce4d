/*
 * Forwards the platform's registry calls to the system, reinterpreting key handles and text
 * pointers in place and returning the status codes as they come. The session calls and the name
 * checks have nothing to do here and simply report success. RegDeleteKeyExW alone is resolved at
 * run time, through the GetModuleHandleW and GetProcAddress wrappers below, because a static
 * import would keep the program from loading where the function is absent.
 */
#include "platform/registry.h"

#include <cstring>

#include "platform/win32/system_api.h"

namespace platform {

using win32::SystemKey;
using win32::Wide;

LSTATUS RegOpenKeyExW(HKEY parent, LPCWSTR subKey, DWORD options, REGSAM access, HKEY* result) {
  // The system stores the new handle straight into the caller's variable, and the caller must
  // close it with RegCloseKey.
  return ::RegOpenKeyExW(SystemKey(parent), Wide(subKey), options, access, SystemKey(result));
}

LSTATUS RegCreateKeyExW(HKEY parent, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options,
                        REGSAM access, void* securityAttributes, HKEY* result, DWORD* disposition) {
  return ::RegCreateKeyExW(SystemKey(parent), Wide(subKey), reserved, Wide(keyClass), options,
                           access, static_cast<::SECURITY_ATTRIBUTES*>(securityAttributes),
                           SystemKey(result), disposition);
}

LSTATUS RegCloseKey(HKEY key) { return ::RegCloseKey(SystemKey(key)); }

// No name is turned down beforehand; one that the system cannot take shows in the status of the
// call that uses it.
bool RegistryHoldsKeyName(LPCWSTR, std::size_t) { return true; }

bool RegistryHoldsValueName(LPCWSTR, std::size_t) { return true; }

// Every call here acts on the system's registry directly, so a session has nothing to load, lock
// or write back.
LSTATUS BeginRegistrySession(RegistrySessionMode) { return ERROR_SUCCESS; }

void EndRegistrySession() {}

// Not imported: older systems lack it, so it is looked up where it is called.
LSTATUS RegDeleteKeyExW(HKEY key, LPCWSTR subKey, REGSAM view, DWORD reserved) {
  constexpr LSTATUS kCallNotImplemented = 120;
  // The module is looked up, not loaded, and its reference count stays as it was, so there is
  // nothing to free.
  const HMODULE advapi32 = GetModuleHandleW(u"Advapi32.dll");
  const FARPROC entry = advapi32 != nullptr ? GetProcAddress(advapi32, "RegDeleteKeyExW") : nullptr;
  if (entry == nullptr) return kCallNotImplemented;
  // Handle and text pointer go in without SystemKey or Wide, as the function type is declared with
  // the platform's own types.
  return reinterpret_cast<RegDeleteKeyExWFunction>(entry)(key, subKey, view, reserved);
}

LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey) {
  return ::RegDeleteKeyW(SystemKey(key), Wide(subKey));
}

LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, DWORD* nameLength, DWORD* reserved,
                      LPWSTR keyClass, DWORD* classLength, FILETIME* lastWriteTime) {
  static_assert(sizeof(FILETIME) == sizeof(::FILETIME));
  // nameLength goes in as the buffer's capacity, NUL included, and comes back as the length
  // without it, so an enumerating caller must reset it before each call.
  return ::RegEnumKeyExW(SystemKey(key), index, Wide(name), nameLength, reserved, Wide(keyClass),
                         classLength, reinterpret_cast<::FILETIME*>(lastWriteTime));
}

LSTATUS RegQueryInfoKeyW(HKEY key, LPWSTR keyClass, DWORD* classLength, DWORD* reserved,
                         DWORD* subKeys, DWORD* maxSubKeyLength, DWORD* maxClassLength,
                         DWORD* values, DWORD* maxValueNameLength, DWORD* maxValueLength,
                         DWORD* securityDescriptor, FILETIME* lastWriteTime) {
  return ::RegQueryInfoKeyW(SystemKey(key), Wide(keyClass), classLength, reserved, subKeys,
                            maxSubKeyLength, maxClassLength, values, maxValueNameLength,
                            maxValueLength, securityDescriptor,
                            reinterpret_cast<::FILETIME*>(lastWriteTime));
}

LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                       DWORD size) {
  return ::RegSetValueExW(SystemKey(key), Wide(valueName), reserved, type, data, size);
}

LSTATUS RegDeleteValueW(HKEY key, LPCWSTR valueName) {
  return ::RegDeleteValueW(SystemKey(key), Wide(valueName));
}

LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, DWORD* reserved, DWORD* type, BYTE* data,
                         DWORD* size) {
  return ::RegQueryValueExW(SystemKey(key), Wide(valueName), reserved, type, data, size);
}

LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR valueName, DWORD* valueNameLength,
                      DWORD* reserved, DWORD* type, BYTE* data, DWORD* size) {
  return ::RegEnumValueW(SystemKey(key), index, Wide(valueName), valueNameLength, reserved, type,
                         data, size);
}

HMODULE GetModuleHandleW(LPCWSTR moduleName) { return ::GetModuleHandleW(Wide(moduleName)); }

// The platform's function pointer type stands for any entry point, as the system's does.
FARPROC GetProcAddress(HMODULE module, const char* procName) {
  // The result must be cast back to the function's true type before it is called, as
  // RegDeleteKeyExW does.
  return reinterpret_cast<FARPROC>(::GetProcAddress(static_cast<::HMODULE>(module), procName));
}

}  // namespace platform
