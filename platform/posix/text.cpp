// Character steps, comparison and bounded copies.
#include "platform/text.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/posix/utf8.h"
#include "platform/registry_model/case_folding.h"

namespace platform {
namespace {

using posix::IsHighSurrogate;
using posix::IsLowSurrogate;

}  // namespace

int lstrcmpiW(LPCWSTR left, LPCWSTR right) {
  if (left == nullptr || right == nullptr) return (left == nullptr) - (right == nullptr);
  for (;; ++left, ++right) {
    // Units that are equal fold alike: most of a name that matches.
    if (*left == *right) {
      if (*left == 0) return 0;
      continue;
    }
    // Only differing units are folded. A string that ends first brings its 0 against a real unit,
    // so "ab" before "abc" gives -1.
    const WCHAR a = registry_model::FoldCase(*left);
    const WCHAR b = registry_model::FoldCase(*right);
    if (a != b) return a < b ? -1 : 1;
    if (a == 0) return 0;
  }
}

bool ComparesFoldingEachUnit() { return true; }

// The stand-in's key names compare with the same folding, so a name that this
// finds different from another is a different key there too.
int CompareStringOrdinal(LPCWCH string1, int count1, LPCWCH string2, int count2, BOOL ignoreCase) {
  // The result 0 means failure here, not equality, which is CSTR_EQUAL.
  if (string1 == nullptr || string2 == nullptr || count1 < -1 || count2 < -1) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // A count of -1 measures up to the terminator; with an explicit count, a NUL inside the text is
  // compared like any other unit.
  const std::size_t length1 = count1 == -1 ? std::char_traits<WCHAR>::length(string1) : count1;
  const std::size_t length2 = count2 == -1 ? std::char_traits<WCHAR>::length(string2) : count2;
  const std::size_t common = std::min(length1, length2);
  for (std::size_t i = 0; i < common; ++i) {
    WCHAR a = string1[i];
    WCHAR b = string2[i];
    if (a != b && ignoreCase != FALSE) {
      a = registry_model::FoldCase(a);
      b = registry_model::FoldCase(b);
    }
    if (a != b) return a < b ? CSTR_LESS_THAN : CSTR_GREATER_THAN;
  }
  // The common part matched, so the shorter text comes first: lengths 3 and 5 give CSTR_LESS_THAN.
  if (length1 == length2) return CSTR_EQUAL;
  return length1 < length2 ? CSTR_LESS_THAN : CSTR_GREATER_THAN;
}

// One code point: a surrogate pair is one step.
LPWSTR CharNextW(LPCWSTR position) {
  // At the terminator the position stays put, so stepping repeatedly cannot leave the string.
  if (*position == 0) return const_cast<LPWSTR>(position);
  // Reading position[1] is within bounds because position[0] is not the terminator.
  if (IsHighSurrogate(position[0]) && IsLowSurrogate(position[1])) {
    return const_cast<LPWSTR>(position + 2);
  }
  return const_cast<LPWSTR>(position + 1);
}

errno_t memcpy_s(void* destination, rsize_t destinationSize, const void* source, rsize_t count) {
  // A count of 0 succeeds before either pointer is looked at, so both may be null.
  if (count == 0) return kCopyOk;
  if (destination == nullptr) return EINVAL;
  if (source == nullptr) {
    std::memset(destination, 0, destinationSize);
    return EINVAL;
  }
  if (count > destinationSize) {
    // Failure clears the whole destination, not count bytes: size 8 and count 12 zero 8 bytes and
    // give ERANGE.
    std::memset(destination, 0, destinationSize);
    return ERANGE;
  }
  std::memcpy(destination, source, count);
  return kCopyOk;
}

errno_t wcsncpy_s(WCHAR* destination, rsize_t destinationUnits, const WCHAR* source,
                  rsize_t count) {
  if (destination == nullptr || destinationUnits == 0) return EINVAL;
  if (source == nullptr) {
    destination[0] = 0;
    return EINVAL;
  }
  rsize_t length = 0;
  while (length < count && source[length] != 0) ++length;
  // Equality is too long as well, since the terminator needs a unit. With 4 destination units,
  // "abcd" under kTruncate becomes "abc" and a terminator; under a count of 4 the destination
  // becomes empty and the result is ERANGE.
  if (length >= destinationUnits) {
    if (count != kTruncate) {
      destination[0] = 0;
      return ERANGE;
    }
    length = destinationUnits - 1;
    std::memcpy(destination, source, length * sizeof(WCHAR));
    destination[length] = 0;
    return kCopyTruncated;
  }
  std::memcpy(destination, source, length * sizeof(WCHAR));
  destination[length] = 0;
  return kCopyOk;
}

}  // namespace platform
