#pragma once
// The registry functions the engine calls, and what tests use to read back.

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace platform {

// Windows widens the 32-bit predefined key values to pointer size with their sign, so
// 0x80000000 is 0xFFFFFFFF80000000 there; the forwarding layer passes handles through.
// ZURREG_WIN32_LAYER: the forwarding layer built on Linux against the fake of the Windows API
// (tests/platform/win32/), which takes the system's values.
inline HKEY PredefinedKey(std::uintptr_t value) {
#if defined(_WIN32) || defined(ZURREG_WIN32_LAYER)
  const auto widened = static_cast<std::intptr_t>(static_cast<std::int32_t>(value));
  return reinterpret_cast<HKEY>(widened);
#else
  return reinterpret_cast<HKEY>(value);
#endif
}

inline const HKEY HKEY_CLASSES_ROOT = PredefinedKey(0x80000000u);
inline const HKEY HKEY_CURRENT_USER = PredefinedKey(0x80000001u);
inline const HKEY HKEY_LOCAL_MACHINE = PredefinedKey(0x80000002u);
inline const HKEY HKEY_USERS = PredefinedKey(0x80000003u);
inline const HKEY HKEY_PERFORMANCE_DATA = PredefinedKey(0x80000004u);
inline const HKEY HKEY_CURRENT_CONFIG = PredefinedKey(0x80000005u);
inline const HKEY HKEY_DYN_DATA = PredefinedKey(0x80000006u);

inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
inline constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;
inline constexpr REGSAM KEY_VIEW_BITS = KEY_WOW64_64KEY | KEY_WOW64_32KEY;

inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_MULTI_SZ = 7;

struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};

LSTATUS RegOpenKeyExW(HKEY parent, LPCWSTR subKey, DWORD options, REGSAM access, HKEY* result);
LSTATUS RegCreateKeyExW(HKEY parent, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options,
                        REGSAM access, void* securityAttributes, HKEY* result, DWORD* disposition);
LSTATUS RegCloseKey(HKEY key);
LSTATUS RegDeleteKeyExW(HKEY key, LPCWSTR subKey, REGSAM view, DWORD reserved);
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

// Whether the registry can hold a key, or a value, of this name, within the
// lengths that every registry keeps to (1 to 255 units for a key name, at most
// 16,383 for a value name). The POSIX stand-in's store file holds no name with
// a control character or half of a surrogate pair, since each name is text on
// one of its lines; Windows holds those too. So a registry that reads through
// to this one (zurcheck's) refuses exactly what this one refuses.
bool RegistryHoldsKeyName(LPCWSTR name, std::size_t length);
bool RegistryHoldsValueName(LPCWSTR name, std::size_t length);

// How a process holds the registry for its session. kReadWrite: the POSIX
// stand-in locks its store and reads it; other processes wait until the
// session ends. kReadOnly: it reads the store as it stands, neither taking nor
// waiting for the lock, never writes it back, and every write through the
// registry functions fails with ERROR_ACCESS_DENIED.
enum class RegistrySessionMode { kReadWrite, kReadOnly };

// Begins the process's session of the registry before its first registry
// call, so that nothing the process holds (an open script) waits on another
// process's session. 0, or the status every call of the session will fail
// with. The mode holds for later sessions too. Windows has no sessions: there
// this does nothing and returns 0.
LSTATUS BeginRegistrySession(RegistrySessionMode mode);

// Ends the process's session of the registry: the POSIX stand-in writes its
// changes back and lets other processes have the store; a later registry call
// begins a new session. Process exit ends an open session too. Windows shares
// and flushes its registry by itself, so there this does nothing.
void EndRegistrySession();

HMODULE GetModuleHandleW(LPCWSTR moduleName);
FARPROC GetProcAddress(HMODULE module, const char* procName);

using RegDeleteKeyExWFunction = LSTATUS(ZURREG_SYSTEM_CALL*)(HKEY, LPCWSTR, REGSAM, DWORD);

}  // namespace platform
