#pragma once
// The letter-case folding behind lstrcmpiW: two names compare equal exactly
// when their units fold alike, one by one. The store hashes folded names with it.

#include <cstdint>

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

}  // namespace platform::posix
