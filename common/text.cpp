#include "common/text.h"

#include <string>

#include "platform/text.h"

LPCWSTR FindUnitOrEnd(LPCWSTR text, WCHAR unit) {
  while (*text != 0 && *text != unit) ++text;
  return text;
}

bool text_detail::EqualsIgnoringCaseFromStart(LPCWSTR left, LPCWSTR right) {
  if (left != nullptr && right != nullptr) {
    // Where the platform compares as the user's language does (Windows: i and
    // I are two letters in Turkish, "ccs" is "cscs" in Hungarian), only strings
    // equal unit for unit are told apart here.
    const bool foldsEachUnit = platform::ComparesFoldingEachUnit();
    for (LPCWSTR l = left, r = right;; ++l, ++r) {
      // Strings equal unit for unit are equal in any comparison.
      if (*l == *r) {
        if (*l == 0) return true;
        continue;
      }
      if (!foldsEachUnit) break;
      const WCHAR a = FoldedAlphanumeric(*l);
      const WCHAR b = FoldedAlphanumeric(*r);
      if ((a == 0 && *l != 0) || (b == 0 && *r != 0)) break;
      // Two letters or digits that differ, or one where the other string ends.
      if (a != b) return false;
    }
  }
  return platform::lstrcmpiW(left, right) == 0;
}

std::size_t TextLength(LPCWSTR text) { return std::char_traits<char16_t>::length(text); }
