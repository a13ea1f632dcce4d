/*
 * Hands text conversion, comparison, stepping, number parsing and bounded copies to the system and
 * the C runtime, returning their results as they come. Wide reinterprets the platform's 16-bit
 * text pointers as wchar_t pointers, so no text is copied for a call.
 */
#include "platform/text.h"

#include <cstring>
#include <cwchar>

#include "platform/win32/system_api.h"

namespace platform {

using win32::Wide;

int MultiByteToWideChar(UINT codePage, DWORD flags, const char* multiByte, int multiByteCount,
                        LPWSTR wide, int wideCount) {
  return ::MultiByteToWideChar(codePage, flags, multiByte, multiByteCount, Wide(wide), wideCount);
}

int lstrcmpiW(LPCWSTR left, LPCWSTR right) { return ::lstrcmpiW(Wide(left), Wide(right)); }

int CompareStringOrdinal(LPCWCH string1, int count1, LPCWCH string2, int count2, BOOL ignoreCase) {
  return ::CompareStringOrdinal(Wide(string1), count1, Wide(string2), count2, ignoreCase);
}

// The user's language decides: in Turkish, i and I are two letters.
bool ComparesFoldingEachUnit() { return false; }

// The result points into the caller's own text, though its type is writable even where that text
// is constant.
LPWSTR CharNextW(LPCWSTR position) { return reinterpret_cast<LPWSTR>(::CharNextW(Wide(position))); }

// The system's declaration takes the text as writable; it only reads it.
HRESULT VarUI4FromStr(LPCWSTR text, LCID locale, ULONG flags, ULONG* value) {
  return ::VarUI4FromStr(const_cast<wchar_t*>(Wide(text)), locale, flags, value);
}

errno_t memcpy_s(void* destination, rsize_t destinationSize, const void* source, rsize_t count) {
  return ::memcpy_s(destination, destinationSize, source, count);
}

errno_t wcsncpy_s(WCHAR* destination, rsize_t destinationUnits, const WCHAR* source,
                  rsize_t count) {
  // With kTruncate as the count, text that is too long is cut to fit, still ends in a NUL and
  // gives kCopyTruncated.
  return ::wcsncpy_s(Wide(destination), destinationUnits, Wide(source), count);
}

}  // namespace platform
