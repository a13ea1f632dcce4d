#pragma once
// The letter-case folding behind lstrcmpiW: two names compare equal exactly
// when their units fold alike, one by one. The store hashes folded names with it.

#include "platform/platform.h"

namespace platform::posix {

WCHAR FoldCaseBeyondAscii(WCHAR unit);

inline WCHAR FoldCase(WCHAR unit) {
  if (unit < 0x80) return (unit >= u'a' && unit <= u'z') ? static_cast<WCHAR>(unit - 0x20) : unit;
  return FoldCaseBeyondAscii(unit);
}

}  // namespace platform::posix
