#pragma once
// The letter-case folding behind lstrcmpiW: two names compare equal exactly
// when their units fold alike, one by one. The store hashes folded names with it.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/platform.h"

namespace platform::posix {

WCHAR FoldCaseBeyondAscii(WCHAR unit);

inline WCHAR FoldCase(WCHAR unit) {
  if (unit < 0x80) return (unit >= u'a' && unit <= u'z') ? static_cast<WCHAR>(unit - 0x20) : unit;
  return FoldCaseBeyondAscii(unit);
}

// FNV-1a over the units as lstrcmpiW compares them, so that names it finds
// equal hash alike. A null name hashes as the empty one.
inline std::uint32_t FoldedNameHash(LPCWSTR name) {
  std::uint32_t hash = 2166136261u;
  for (; name != nullptr && *name != 0; ++name) hash = (hash ^ FoldCase(*name)) * 16777619u;
  return hash;
}

// The same for a name that need not be NUL-terminated.
inline std::uint32_t FoldedNameHash(std::u16string_view name) {
  std::uint32_t hash = 2166136261u;
  for (const WCHAR unit : name) hash = (hash ^ FoldCase(unit)) * 16777619u;
  return hash;
}

// Whether lstrcmpiW finds two names of `length` units each equal, for names
// that need not be NUL-terminated.
inline bool SameFoldedUnits(const WCHAR* left, const WCHAR* right, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    if (left[i] != right[i] && FoldCase(left[i]) != FoldCase(right[i])) return false;
  }
  return true;
}

}  // namespace platform::posix
