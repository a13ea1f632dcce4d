// Letter case beyond ASCII: the folding runs' first and last units, units off
// a run's step and units just past a run.
#include "platform/registry_model/case_folding.h"

#include <gtest/gtest.h>

namespace {

using platform::registry_model::CompareFolded;
using platform::registry_model::FoldedName;

TEST(CaseFolding, NamesAreOneNameWhenEachUnitFoldsAlike) {
  const struct {
    const char* situation;
    std::u16string_view left;
    std::u16string_view right;
    // False rows are near misses: ÷ and × lie 0x20 apart, just as à and À do, and U+0101 and
    // U+0102 are neighbours from different letter pairs.
    bool sameName;
  } cases[] = {
      {"a run's first unit (à, À)", u"\u00E0", u"\u00C0", true},
      {"a run's last unit (ö, Ö)", u"\u00F6", u"\u00D6", true},
      {"just past a run (÷, ×)", u"\u00F7", u"\u00D7", false},
      {"on a run's step of two (ă, Ă)", u"\u0103", u"\u0102", true},
      {"off a run's step of two (Ă, ā)", u"\u0102", u"\u0101", false},
      {"the first unit of a step-of-two run (ā, Ā)", u"\u0101", u"\u0100", true},
      {"Cyrillic, a run's first unit (а, А)", u"\u0430", u"\u0410", true},
      {"within a name", u"x\u00E0y\u0103", u"X\u00C0Y\u0102", true},
  };
  for (const auto& c : cases) {
    // Only zero or nonzero counts here; which of two different names sorts first is not checked.
    EXPECT_EQ(CompareFolded(c.left, c.right) == 0, c.sameName) << c.situation;
    // Swapping the sides catches folding applied to one operand only.
    EXPECT_EQ(CompareFolded(c.right, c.left) == 0, c.sameName) << c.situation;
    // Folded forms must be equal exactly when the comparison gives zero, so the two functions
    // cannot drift apart.
    EXPECT_EQ(FoldedName(c.left) == FoldedName(c.right), c.sameName) << c.situation;
  }
}

}  // namespace
