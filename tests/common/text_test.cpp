#include "common/text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>


namespace {

LPCWSTR UnitByUnit(LPCWSTR text, WCHAR unit) {
  while (*text != 0 && *text != unit) ++text;
  return text;
}

TEST(FindUnitOrEndTest, FindsWhatAUnitByUnitScanFindsAtEveryOffsetAndLength) {
  // Every start and distance to the hit, for the unit, for the NUL, and with
  // the unit's neighbours (which must not match).
  std::vector<WCHAR> storage(160, u'a');
  for (std::size_t start = 0; start < 24; ++start) {
    for (std::size_t distance = 0; distance < 100; ++distance) {
      for (const WCHAR hit : {WCHAR{u'%'}, WCHAR{0}}) {
        std::fill(storage.begin(), storage.end(), u'$');  // one below '%'
        storage[start + distance] = hit;
        storage[start + distance + 1] = u'%';
        storage.back() = 0;
        const LPCWSTR text = storage.data() + start;
        EXPECT_EQ(FindUnitOrEnd(text, u'%'), UnitByUnit(text, u'%'))
            << "start " << start << ", distance " << distance;
      }
    }
  }
  EXPECT_EQ(TextLength(u""), 0u);
  EXPECT_EQ(TextLength(u"\xD83D\xDE00x"), 3u);
}

TEST(FindUnitOrEndTest, UnitsAboveAsciiAreComparedWhole) {
  // 0x0125 and 0x2500 share a byte with '%' (0x25) and are not it.
  const std::u16string text = u"\x0125\x2500\x2525x%";
  EXPECT_EQ(FindUnitOrEnd(text.c_str(), u'%'), text.c_str() + 4);
  EXPECT_EQ(FindUnitOrEnd(text.c_str(), 0x2525), text.c_str() + 2);
}

TEST(EqualsIgnoringCaseTest, AgreesWithTheWholeComparison) {
  const LPCWSTR texts[] = {u"", u"Val", u"val", u"VAL", u"Vals", u"Delete", u"delete", u"1", u"1a",
                           u"1A", u"-val", u"_Val", u"\u00E4b", u"\u00C4B", u"{", u"}", u"=",
                           u"NoRemove", u"noremove", u"ForceRemove",
                           // Units beyond ASCII that fold to an ASCII letter, blanks and
                           // control units inside a name, past the first unit.
                           u"VI", u"V\u0131", u"vi", u"VS", u"V\u017F", u"Va l", u"VA L",
                           u"Val\u0001", u"Va\u00E4", u"VA\u00C4"};
  for (const LPCWSTR left : texts) {
    for (const LPCWSTR right : texts) {
      EXPECT_EQ(EqualsIgnoringCase(left, right), platform::lstrcmpiW(left, right) == 0)
          << static_cast<int>(left[0]) << " " << static_cast<int>(right[0]);
    }
  }
}

}  // namespace
