#pragma once
// Code-page conversion, character steps, comparison, number parsing and
// bounded copies.

#include "platform/platform.h"

namespace platform {

inline constexpr UINT CP_THREAD_ACP = 3;

// Converts 8-bit text in the given code page to UTF-16; returns the units
// written, or 0 with the last error set.
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* multiByte, int multiByteCount,
                        LPWSTR wide, int wideCount);

// Case-insensitive comparison of two whole strings: <0, 0 or >0.
int lstrcmpiW(LPCWSTR left, LPCWSTR right);
// Whether lstrcmpiW folds each unit on its own and compares the units one by
// one (the POSIX stand-in), so that the first ASCII letters or digits that
// differ decide. Not so where it compares as the user's language does
// (Windows), which may tell i from I, or take two letters as one.
bool ComparesFoldingEachUnit();

// Ordinal comparison, unit by unit, of two texts of `count1` and `count2`
// units (-1: up to the NUL), without regard to case when `ignoreCase` is
// TRUE: each unit is then mapped to upper case on its own, as the registry
// compares key names, whatever the user's language. CSTR_LESS_THAN,
// CSTR_EQUAL or CSTR_GREATER_THAN; 0 with ERROR_INVALID_PARAMETER for a null
// text or a count below -1.
int CompareStringOrdinal(LPCWCH string1, int count1, LPCWCH string2, int count2, BOOL ignoreCase);

// The position of the next character; at the terminating NUL, the same position.
LPWSTR CharNextW(LPCWSTR position);

// Text to unsigned 32-bit number (OLE Automation).
HRESULT VarUI4FromStr(LPCWSTR text, LCID locale, ULONG flags, ULONG* value);

// Bounded copies of the C runtime: 0 on success, 80 (STRUNCATE) when the text
// was cut to fit, 12 (ENOMEM) never here, 22 (EINVAL) or 34 (ERANGE) on bad
// arguments or a destination too small.
inline constexpr errno_t kCopyOk = 0;
inline constexpr errno_t kCopyTruncated = 80;
inline constexpr errno_t kCopyOutOfMemory = 12;
inline constexpr rsize_t kTruncate = static_cast<rsize_t>(-1);
errno_t memcpy_s(void* destination, rsize_t destinationSize, const void* source, rsize_t count);
errno_t wcsncpy_s(WCHAR* destination, rsize_t destinationUnits, const WCHAR* source, rsize_t count);

}  // namespace platform
