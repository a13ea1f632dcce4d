#pragma once
// The registry functions that CRegistryKey calls, with the platform's names and
// contracts. A link-time seam: each program links one implementation of them,
// registry/functions/direct.cpp (the platform's own, for zurreg and zurunreg) or
// registry/functions/overlay.cpp (an overlay that keeps every change in
// memory, for zurcheck). So neither pays a virtual call or a branch for the other.

#include "platform/platform.h"
#include "platform/registry.h"

namespace registry_functions {

using platform::BYTE;
using platform::DWORD;
using platform::FARPROC;
using platform::FILETIME;
using platform::HKEY;
using platform::HMODULE;
using platform::LPCWSTR;
using platform::LPWSTR;
using platform::LSTATUS;
using platform::REGSAM;

LSTATUS RegOpenKeyExW(HKEY parent, LPCWSTR subKey, DWORD options, REGSAM access, HKEY* result);
LSTATUS RegCreateKeyExW(HKEY parent, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options,
                        REGSAM access, void* securityAttributes, HKEY* result, DWORD* disposition);
LSTATUS RegCloseKey(HKEY key);
LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey);
LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, DWORD* nameLength, DWORD* reserved,
                      LPWSTR keyClass, DWORD* classLength, FILETIME* lastWriteTime);
LSTATUS RegQueryInfoKeyW(HKEY key, LPWSTR keyClass, DWORD* classLength, DWORD* reserved,
                         DWORD* subKeys, DWORD* maxSubKeyLength, DWORD* maxClassLength,
                         DWORD* values, DWORD* maxValueNameLength, DWORD* maxValueLength,
                         DWORD* securityDescriptor, FILETIME* lastWriteTime);
LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                       DWORD size);
LSTATUS RegDeleteValueW(HKEY key, LPCWSTR valueName);
LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, DWORD* reserved, DWORD* type, BYTE* data,
                         DWORD* size);
LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR valueName, DWORD* valueNameLength,
                      DWORD* reserved, DWORD* type, BYTE* data, DWORD* size);

// Names the registration item whose changes follow, for the journal of zurreg's
// changes (registry/functions/journaled.cpp); null ends the run's journal, which
// the next run reads afresh. Where nothing is journaled it does nothing.
void BeginJournalItem(LPCWSTR label);

// RegDeleteKeyExW is found through these, as on Windows, where older systems lack it:
// what GetProcAddress gives for it deletes from the same registry as the functions above.
HMODULE GetModuleHandleW(LPCWSTR moduleName);
FARPROC GetProcAddress(HMODULE module, const char* procName);

}  // namespace registry_functions
