/*
 * Supplies the types, constants and prototypes that let Windows code compile on Linux; the
 * functions have no bodies here, so a call binds to the definitions linked into the test program.
 * Integer types rest on fixed-width ones, which keeps DWORD and LONG at 32 bits where 64-bit Linux
 * has a 64-bit long. Errors travel two ways: the registry calls return their status as an LSTATUS,
 * while file and console calls return a BOOL, handle or count and leave the reason to
 * GetLastError. Keys, modules and files are opaque pointers that a caller stores, compares and
 * hands back.
 */
#pragma once
// The part of the Windows API that platform/win32 calls, declared for the fake that runs that
// layer on Linux (tests/platform/win32/fake_api/). Written from the API's documentation for
// exactly the calls the layer makes. Compiled with -fshort-wchar, so that wchar_t is the
// 16-bit unit it is on Windows.
//
// Constants are C++ constants rather than macros, so that none of them shadows a name of the
// platform surface: the fake needs nothing undefined after it (zurreg_system_macro_undefs.h).

#include <cstddef>
#include <cstdint>

// Linux's default wchar_t has 4 bytes. The text "text" with its NUL would then take 20 bytes
// instead of the 10 that registry data and file names expect, so the build stops here instead.
static_assert(sizeof(wchar_t) == 2, "the Win32 fake and its callers are built with -fshort-wchar");

#define STDMETHODCALLTYPE

using BOOL = int;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using UINT = unsigned int;
using HRESULT = LONG;
using LSTATUS = LONG;
using SIZE_T = std::size_t;
using ACCESS_MASK = DWORD;
using REGSAM = ACCESS_MASK;
using LCID = DWORD;
using LPDWORD = DWORD*;
using LPBYTE = BYTE*;
using LPBOOL = BOOL*;
using LPVOID = void*;
using LPCVOID = const void*;
using LPSTR = char*;
using LPCSTR = const char*;
using LPCCH = const char*;
using WCHAR = wchar_t;
using OLECHAR = wchar_t;
using LPWSTR = wchar_t*;
using LPCWSTR = const wchar_t*;
using LPCWCH = const wchar_t*;
using errno_t = int;
using rsize_t = std::size_t;

using HANDLE = void*;
// A struct of its own makes HKEY a separate pointer type: a HANDLE, being void*, does not convert
// to it without a cast. The other way is silent, so CloseHandle(key) compiles although keys belong
// to RegCloseKey.
struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
struct HINSTANCE__;
using HMODULE = HINSTANCE__*;
using FARPROC = std::intptr_t (*)();

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;
// CreateFileW fails with this value and not with null, so a test against nullptr misses the
// failure. It is const and not constexpr because a reinterpret_cast is not allowed in a constant
// expression.
inline const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(std::intptr_t{-1});

// The 64-bit time is split into two DWORDs, so the struct is aligned to 4 bytes only. Combine the
// halves by shifting the high one left by 32; do not read the struct through a 64-bit pointer.
struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};
using PFILETIME = FILETIME*;

struct SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
};
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

struct OVERLAPPED {
  std::uintptr_t Internal;
  std::uintptr_t InternalHigh;
  DWORD Offset;
  DWORD OffsetHigh;
  HANDLE hEvent;
};
using LPOVERLAPPED = OVERLAPPED*;

struct GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
};
using IID = GUID;

// The order of the three methods is the order of the virtual table and must stay. There is no
// virtual destructor: an object is given up through Release, not deleted through this type.
struct IUnknown {
  virtual HRESULT STDMETHODCALLTYPE QueryInterface(const IID& riid, void** ppvObject) = 0;
  virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
  virtual ULONG STDMETHODCALLTYPE Release() = 0;
};

// The system's layout on 64-bit Windows: 40 bytes.
struct CRITICAL_SECTION {
  // The fields add up without padding, 8 + 4 + 4 + 8 + 8 + 8 = 40, because the two LONGs share one
  // 8-byte slot. Widening either of them would change the size.
  void* DebugInfo;
  LONG LockCount;
  LONG RecursionCount;
  HANDLE OwningThread;
  HANDLE LockSemaphore;
  std::uintptr_t SpinCount;
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;

struct CONSOLE_READCONSOLE_CONTROL {
  ULONG nLength;
  ULONG nInitialChars;
  ULONG dwCtrlWakeupMask;
  ULONG dwControlKeyState;
};
using PCONSOLE_READCONSOLE_CONTROL = CONSOLE_READCONSOLE_CONTROL*;

// Status codes.
inline constexpr LONG ERROR_SUCCESS = 0;
// The codes are LONG to match LSTATUS. GetLastError returns an unsigned DWORD, so comparing its
// result with one of them takes a cast to avoid mixing signs.
inline constexpr LONG ERROR_FILE_NOT_FOUND = 2;
inline constexpr LONG ERROR_PATH_NOT_FOUND = 3;
inline constexpr LONG ERROR_ACCESS_DENIED = 5;
inline constexpr LONG ERROR_INVALID_HANDLE = 6;
inline constexpr LONG ERROR_SHARING_VIOLATION = 32;
inline constexpr LONG ERROR_NOT_SUPPORTED = 50;
inline constexpr LONG ERROR_INVALID_PARAMETER = 87;
inline constexpr LONG ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr LONG ERROR_MOD_NOT_FOUND = 126;
inline constexpr LONG ERROR_PROC_NOT_FOUND = 127;
inline constexpr LONG ERROR_MORE_DATA = 234;
// Ends an enumeration: a loop over RegEnumKeyExW or RegEnumValueW that gets this code has seen all
// items and has not failed.
inline constexpr LONG ERROR_NO_MORE_ITEMS = 259;
inline constexpr LONG ERROR_OPERATION_ABORTED = 995;
inline constexpr LONG ERROR_INVALID_FLAGS = 1004;
inline constexpr LONG ERROR_KEY_DELETED = 1018;
inline constexpr LONG ERROR_NO_UNICODE_TRANSLATION = 1113;

inline constexpr HRESULT S_OK = 0;
// The low 16 bits carry a Win32 code: 0x57 is 87, ERROR_INVALID_PARAMETER. The cast turns the set
// top bit into a negative number, which is how an HRESULT shows failure.
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005u);
inline constexpr HRESULT DISP_E_OVERFLOW = static_cast<HRESULT>(0x8002000Au);

// Registry (advapi32).
inline const HKEY HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(std::intptr_t{INT32_MIN});
// INT32_MIN is 0x80000000, and going through intptr_t extends its sign: on a 64-bit build this key
// is 0xFFFFFFFF80000001. Widened without the sign it would be another pointer and no longer
// compare equal.
inline const HKEY HKEY_CURRENT_USER = reinterpret_cast<HKEY>(std::intptr_t{INT32_MIN + 1});
inline const HKEY HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(std::intptr_t{INT32_MIN + 2});
inline const HKEY HKEY_USERS = reinterpret_cast<HKEY>(std::intptr_t{INT32_MIN + 3});
inline const HKEY HKEY_PERFORMANCE_DATA = reinterpret_cast<HKEY>(std::intptr_t{INT32_MIN + 4});
inline const HKEY HKEY_CURRENT_CONFIG = reinterpret_cast<HKEY>(std::intptr_t{INT32_MIN + 5});
inline const HKEY HKEY_DYN_DATA = reinterpret_cast<HKEY>(std::intptr_t{INT32_MIN + 6});

inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_CREATE_LINK = 0x0020;
// This flag and the next travel in the access mask but grant nothing; they choose the 64-bit or
// 32-bit view of the registry.
inline constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
inline constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
inline constexpr ACCESS_MASK DELETE = 0x00010000;
inline constexpr ACCESS_MASK STANDARD_RIGHTS_ALL = 0x001F0000;
inline constexpr ACCESS_MASK ACCESS_SYSTEM_SECURITY = 0x01000000;
inline constexpr ACCESS_MASK MAXIMUM_ALLOWED = 0x02000000;
inline constexpr ACCESS_MASK GENERIC_ALL = 0x10000000;
inline constexpr ACCESS_MASK GENERIC_EXECUTE = 0x20000000;
inline constexpr ACCESS_MASK GENERIC_WRITE = 0x40000000;
inline constexpr ACCESS_MASK GENERIC_READ = 0x80000000u;
// 0x20000 + 0x10 + 0x8 + 0x1: notify, enumerate and query, plus a standard right that KEY_WRITE
// (0x20000 + 0x4 + 0x2) also holds. Hence (access & KEY_WRITE) != 0 is true for a key opened with
// KEY_READ; test for the single rights instead.
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;

inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_MULTI_SZ = 7;

LSTATUS RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                      PHKEY phkResult);
LSTATUS RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass,
                        DWORD dwOptions, REGSAM samDesired,
                        LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult,
                        LPDWORD lpdwDisposition);
LSTATUS RegCloseKey(HKEY hKey);
LSTATUS RegDeleteKeyExW(HKEY hKey, LPCWSTR lpSubKey, REGSAM samDesired, DWORD Reserved);
LSTATUS RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey);
// lpcchName is read and written: going in, the buffer's size in characters with room for the NUL;
// coming out, the name's length without it. A loop must set it again before each call, or a short
// name shrinks the room for the next.
LSTATUS RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName,
                      LPDWORD lpReserved, LPWSTR lpClass, LPDWORD lpcchClass,
                      PFILETIME lpftLastWriteTime);
// The longest name lengths come back in characters and leave out the NUL, so a result of 7 calls
// for a buffer of 8. The longest value data is counted in bytes.
LSTATUS RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved,
                         LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                         LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen,
                         LPDWORD lpcbSecurityDescriptor, PFILETIME lpftLastWriteTime);
// cbData counts bytes, and for the string types includes the terminating NUL: "text" is 5 units,
// so 10.
LSTATUS RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType,
                       const BYTE* lpData, DWORD cbData);
LSTATUS RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName);
LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                         LPBYTE lpData, LPDWORD lpcbData);
// The two sizes differ in unit: lpcchValueName counts characters, lpcbData bytes. Both are
// overwritten by the call.
LSTATUS RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName,
                      LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);

// Modules (kernel32).
HMODULE GetModuleHandleW(LPCWSTR lpModuleName);
// The result has a placeholder signature and must be cast to the function's real type before it is
// called.
FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName);

// Errors, files and the current directory (kernel32).
inline constexpr DWORD MAX_PATH = 260;
inline constexpr DWORD OPEN_EXISTING = 3;
inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
inline constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFFu;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
// All bits are set, the directory bit too, so compare with this value before testing a single
// attribute; otherwise a missing path passes for a directory.
inline constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;

DWORD GetLastError();
void SetLastError(DWORD dwErrCode);
// The result has two meanings: on success the length without the NUL, with too small a buffer the
// size needed including the NUL. A result not below nBufferLength therefore means that nothing
// usable was copied.
DWORD GetCurrentDirectoryW(DWORD nBufferLength, LPWSTR lpBuffer);
HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                   DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh);
BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
              LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped);
BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
               LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped);
BOOL CloseHandle(HANDLE hObject);
DWORD GetFileAttributesW(LPCWSTR lpFileName);

// Console (kernel32).
inline constexpr DWORD STD_INPUT_HANDLE = static_cast<DWORD>(-10);
// The negative number wraps to an unsigned one: -11 becomes 0xFFFFFFF5.
inline constexpr DWORD STD_OUTPUT_HANDLE = static_cast<DWORD>(-11);
inline constexpr DWORD STD_ERROR_HANDLE = static_cast<DWORD>(-12);
inline constexpr DWORD ENABLE_PROCESSED_INPUT = 0x1;
inline constexpr DWORD ENABLE_LINE_INPUT = 0x2;
inline constexpr DWORD ENABLE_ECHO_INPUT = 0x4;
inline constexpr DWORD ENABLE_PROCESSED_OUTPUT = 0x1;
inline constexpr DWORD ENABLE_WRAP_AT_EOL_OUTPUT = 0x2;

HANDLE GetStdHandle(DWORD nStdHandle);
BOOL GetConsoleMode(HANDLE hConsoleHandle, LPDWORD lpMode);
BOOL WriteConsoleW(HANDLE hConsoleOutput, const void* lpBuffer, DWORD nNumberOfCharsToWrite,
                   LPDWORD lpNumberOfCharsWritten, LPVOID lpReserved);
BOOL ReadConsoleW(HANDLE hConsoleInput, LPVOID lpBuffer, DWORD nNumberOfCharsToRead,
                  LPDWORD lpNumberOfCharsRead, PCONSOLE_READCONSOLE_CONTROL pInputControl);
BOOL FlushConsoleInputBuffer(HANDLE hConsoleInput);

// Code pages and text (kernel32, user32, oleaut32) and the bounded copies of the C runtime.
inline constexpr UINT CP_ACP = 0;
inline constexpr UINT CP_THREAD_ACP = 3;
inline constexpr UINT CP_UTF8 = 65001;
inline constexpr DWORD MB_ERR_INVALID_CHARS = 0x8;
inline constexpr DWORD WC_ERR_INVALID_CHARS = 0x80;
inline constexpr int CSTR_LESS_THAN = 1;
// Zero is left for failure, so a comparison's result is not a strcmp result until 2 is subtracted:
// 1, 2, 3 become -1, 0, 1.
inline constexpr int CSTR_EQUAL = 2;
inline constexpr int CSTR_GREATER_THAN = 3;

// With cchWideChar 0 the call only returns the size needed. That size includes the NUL when
// cbMultiByte is -1, and leaves it out when an explicit length stops short of it.
int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCCH lpMultiByteStr, int cbMultiByte,
                        LPWSTR lpWideCharStr, int cchWideChar);
int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWCH lpWideCharStr, int cchWideChar,
                        LPSTR lpMultiByteStr, int cbMultiByte, LPCCH lpDefaultChar,
                        LPBOOL lpUsedDefaultChar);
int lstrcmpiW(LPCWSTR lpString1, LPCWSTR lpString2);
int CompareStringOrdinal(LPCWCH lpString1, int cchCount1, LPCWCH lpString2, int cchCount2,
                         BOOL bIgnoreCase);
LPWSTR CharNextW(LPCWSTR lpsz);
HRESULT VarUI4FromStr(OLECHAR* strIn, LCID lcid, ULONG dwFlags, ULONG* pulOut);
errno_t memcpy_s(void* dest, rsize_t destSize, const void* src, rsize_t count);
errno_t wcsncpy_s(wchar_t* strDest, rsize_t numberOfElements, const wchar_t* strSource,
                  rsize_t count);

// Memory and locks (ole32, kernel32).
inline constexpr DWORD CRITICAL_SECTION_NO_DEBUG_INFO = 0x01000000;

LPVOID CoTaskMemAlloc(SIZE_T cb);
// On failure the result is null and the old block stays allocated, so keep the old pointer until
// the result has been checked.
LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb);
void CoTaskMemFree(LPVOID pv);
BOOL InitializeCriticalSectionEx(LPCRITICAL_SECTION lpCriticalSection, DWORD dwSpinCount,
                                 DWORD Flags);
void EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
void LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
void DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
void Sleep(DWORD dwMilliseconds);

// Shell (shell32).
inline constexpr LONG SHCNE_ASSOCCHANGED = 0x08000000;
inline constexpr UINT SHCNF_IDLIST = 0x0000;

void SHChangeNotify(LONG wEventId, UINT uFlags, LPCVOID dwItem1, LPCVOID dwItem2);
