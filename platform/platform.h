#pragma once
// The platform surface the tool is written against: Windows-named types and
// constants. The functions are declared by area in the headers beside this
// one; platform/win32/ forwards them to the real system, platform/posix/
// stands in for them.

#include <cstddef>
#include <cstdint>

namespace platform {

#if defined(_WIN32)
// The Windows data model, so that the forwarding layer passes values through.
using LONG = long;
using ULONG = unsigned long;
using DWORD = unsigned long;
#else
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using DWORD = std::uint32_t;
#endif

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using UINT = unsigned int;
using BOOL = int;
using SIZE_T = std::size_t;
using HRESULT = LONG;
using LSTATUS = LONG;
using REGSAM = DWORD;
using LCID = DWORD;

// Text is UTF-16 everywhere inside the tool.
using WCHAR = char16_t;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using LPCWCH = const WCHAR*;  // a text that need not end with a NUL

using HANDLE = void*;
using HMODULE = void*;
using FARPROC = void (*)();

// The calling convention of the system's functions, for pointers to the entry points that
// are looked up at run time; on 32-bit Windows it is not the C one.
#if defined(_WIN32)
#define ZURREG_SYSTEM_CALL __stdcall
#else
#define ZURREG_SYSTEM_CALL
#endif

struct HKEY__;
using HKEY = HKEY__*;

using errno_t = int;
using rsize_t = std::size_t;

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

// Win32 status codes.
inline constexpr LONG ERROR_SUCCESS = 0;
inline constexpr LONG ERROR_INVALID_FUNCTION = 1;
inline constexpr LONG ERROR_FILE_NOT_FOUND = 2;
inline constexpr LONG ERROR_PATH_NOT_FOUND = 3;
inline constexpr LONG ERROR_TOO_MANY_OPEN_FILES = 4;
inline constexpr LONG ERROR_ACCESS_DENIED = 5;
inline constexpr LONG ERROR_INVALID_HANDLE = 6;
inline constexpr LONG ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr LONG ERROR_INVALID_DATA = 13;
inline constexpr LONG ERROR_OUTOFMEMORY = 14;
inline constexpr LONG ERROR_WRITE_PROTECT = 19;
inline constexpr LONG ERROR_READ_FAULT = 30;
inline constexpr LONG ERROR_GEN_FAILURE = 31;
inline constexpr LONG ERROR_SHARING_VIOLATION = 32;
inline constexpr LONG ERROR_LOCK_VIOLATION = 33;
inline constexpr LONG ERROR_HANDLE_EOF = 38;
inline constexpr LONG ERROR_NOT_SUPPORTED = 50;
inline constexpr LONG ERROR_FILE_EXISTS = 80;
inline constexpr LONG ERROR_INVALID_PARAMETER = 87;
inline constexpr LONG ERROR_DISK_FULL = 112;
inline constexpr LONG ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr LONG ERROR_INVALID_NAME = 123;
inline constexpr LONG ERROR_BAD_PATHNAME = 161;
inline constexpr LONG ERROR_BUSY = 170;
inline constexpr LONG ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr LONG ERROR_BAD_FILE_TYPE = 222;
inline constexpr LONG ERROR_FILE_TOO_LARGE = 223;
inline constexpr LONG ERROR_MORE_DATA = 234;
inline constexpr LONG ERROR_NO_MORE_ITEMS = 259;
inline constexpr LONG ERROR_DIRECTORY = 267;
inline constexpr LONG ERROR_ARITHMETIC_OVERFLOW = 534;
inline constexpr LONG ERROR_STACK_OVERFLOW = 1001;
inline constexpr LONG ERROR_BADDB = 1009;
inline constexpr LONG ERROR_KEY_DELETED = 1018;
inline constexpr LONG ERROR_NO_UNICODE_TRANSLATION = 1113;

// Results of the string comparisons: 0 is a failure.
inline constexpr int CSTR_LESS_THAN = 1;
inline constexpr int CSTR_EQUAL = 2;
inline constexpr int CSTR_GREATER_THAN = 3;

// COM result codes: negative values are failures.
inline constexpr HRESULT MakeHresult(std::uint32_t bits) { return static_cast<HRESULT>(bits); }

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = MakeHresult(0x80004001u);
inline constexpr HRESULT E_POINTER = MakeHresult(0x80004003u);
inline constexpr HRESULT E_FAIL = MakeHresult(0x80004005u);
inline constexpr HRESULT E_OUTOFMEMORY = MakeHresult(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = MakeHresult(0x80070057u);
inline constexpr HRESULT DISP_E_EXCEPTION = MakeHresult(0x80020009u);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = MakeHresult(0x80020005u);
inline constexpr HRESULT DISP_E_OVERFLOW = MakeHresult(0x8002000Au);

inline constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
inline constexpr bool FAILED(HRESULT hr) { return hr < 0; }

// A status that is 0 or negative passes unchanged; any other becomes a failure
// of the Win32 facility holding the low 16 bits of the code.
inline constexpr HRESULT HRESULT_FROM_WIN32(std::uint32_t code) {
  return static_cast<HRESULT>(code) <= 0 ? static_cast<HRESULT>(code)
                                         : MakeHresult((code & 0xFFFFu) | 0x80070000u);
}

// The calling thread's last error.
DWORD GetLastError();
void SetLastError(DWORD code);

}  // namespace platform
