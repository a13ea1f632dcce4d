/*
 * Checks comparison, stepping and bounded copying of UTF-16 text. The two comparisons report
 * differently: lstrcmpiW by the sign of its result, CompareStringOrdinal by a CSTR code, with 0
 * kept for failure. The copies are judged through CheckCopyResult, which has to let a requested
 * truncation pass and throw on a copy that doesn't fit.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

#include <string>

#include "common/exceptions.h"

namespace {

TEST(CompareIgnoringCase, ComparesWholeStringsWithoutLetterCase) {
  const struct {
    LPCWSTR left;
    LPCWSTR right;
    int sign;
  } cases[] = {
      {u"FILE_EXTENSION", u"file_extension", 0},
      {u"HKCR", u"hkcr", 0},
      {u"\u00C4rger", u"\u00E4RGER", 0},  // letters outside ASCII fold too
      {u"", u"", 0},
      {u"FILE", u"FILE_EXTENSION", -1},  // a prefix is not equal
      {u"FILE_EXTENSION", u"FILE", 1},
      {u"a", u"B", -1},
      {u"ForceRemove", u"NoRemove", -1},
  };
  for (const auto& c : cases) {
    const int result = platform::lstrcmpiW(c.left, c.right);
    // Reduces the result to -1, 0 or 1, since only its sign is compared: a result of 7 gives 1 - 0
    // = 1.
    EXPECT_EQ((result > 0) - (result < 0), c.sign) << "case " << (&c - cases);
  }
}

TEST(CompareStringOrdinal, ComparesUnitByUnitWithOrWithoutCase) {
  using platform::CSTR_EQUAL;
  using platform::CSTR_GREATER_THAN;
  using platform::CSTR_LESS_THAN;
  const struct {
    LPCWSTR left;
    // -1 reads up to the NUL; zero or more is a count of units, so 4 compares just the FILE of
    // FILE_EXTENSION.
    int leftCount;
    LPCWSTR right;
    int rightCount;
    // Folding goes to upper case, which decides the order of characters between the two cases: '_'
    // (0x5F) sorts after 'A' (0x41) but would sort before 'a' (0x61).
    BOOL ignoreCase;
    int result;
  } cases[] = {
      {u"CLSID", -1, u"Clsid", -1, platform::TRUE, CSTR_EQUAL},
      {u"CLSID", -1, u"cLsId", -1, platform::TRUE, CSTR_EQUAL},
      {u"CLSID", -1, u"Clsid", -1, platform::FALSE, CSTR_LESS_THAN},  // 'L' < 'l'
      {u"\u00C4rger", -1, u"\u00E4RGER", -1, platform::TRUE, CSTR_EQUAL},
      {u"FILE", -1, u"FILE_EXTENSION", -1, platform::TRUE, CSTR_LESS_THAN},
      {u"FILE_EXTENSION", -1, u"file", -1, platform::TRUE, CSTR_GREATER_THAN},
      {u"FILE_EXTENSION", 4, u"file", -1, platform::TRUE, CSTR_EQUAL},  // counted, no NUL
      {u"abc", 2, u"abd", 2, platform::FALSE, CSTR_EQUAL},
      {u"", -1, u"", 0, platform::TRUE, CSTR_EQUAL},
      {u"_", -1, u"a", -1, platform::TRUE, CSTR_GREATER_THAN},  // '_' after 'A' folded up
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::CompareStringOrdinal(c.left, c.leftCount, c.right, c.rightCount,
                                             c.ignoreCase),
              c.result)
        << "case " << (&c - cases);
  }
  // Cleared first so that the code read below can only come from the failing call.
  platform::SetLastError(0);
  EXPECT_EQ(platform::CompareStringOrdinal(nullptr, -1, u"x", -1, platform::TRUE), 0);
  EXPECT_EQ(platform::GetLastError(), static_cast<DWORD>(platform::ERROR_INVALID_PARAMETER));
  // -1 is a marker, not a licence for negative counts: -2 fails.
  EXPECT_EQ(platform::CompareStringOrdinal(u"x", -2, u"x", -1, platform::TRUE), 0);
}

TEST(CharNext, StepsOneCharacterAndStopsAtTheEnd) {
  // Six units with the NUL: a, the pair D83E DDF5, the lone D800, z, NUL. The escape \xD800 ends
  // before z because z is no hex digit.
  const char16_t text[] = u"a\U0001F9F5\xD800z";
  LPCWSTR position = text;
  const int steps[] = {1, 2, 1, 1};  // an unpaired surrogate is one step
  for (const int step : steps) {
    LPCWSTR next = platform::CharNextW(position);
    EXPECT_EQ(next - position, step);
    position = next;
  }
  EXPECT_EQ(*position, 0);
  // At the NUL the same position comes back, so a loop has to test for the NUL itself or it never
  // ends.
  EXPECT_EQ(platform::CharNextW(position), position);
}

// The copies' results are what CheckCopyResult turns into exceptions.
TEST(BoundedCopies, GiveTheResultsCheckCopyResultExpects) {
  char16_t destination[4];
  EXPECT_EQ(platform::wcsncpy_s(destination, 4, u"abc", 3), 0);
  EXPECT_EQ(std::u16string(destination), u"abc");
  // Four units hold three characters and the NUL, so kTruncate cuts the text to "abc", and that
  // result must not throw.
  EXPECT_NO_THROW(
      CheckCopyResult(platform::wcsncpy_s(destination, 4, u"abcdef", platform::kTruncate)));
  EXPECT_EQ(std::u16string(destination), u"abc");
  // Six characters need seven units. Without kTruncate nothing is cut: the call fails and leaves
  // an empty string, as the check below shows.
  EXPECT_THROW(CheckCopyResult(platform::wcsncpy_s(destination, 4, u"abcdef", 6)),
               CInvalidArgumentException);
  EXPECT_EQ(destination[0], 0);

  char bytes[4];
  // Raw bytes need no room for a terminator, so four fit exactly into four.
  EXPECT_NO_THROW(CheckCopyResult(platform::memcpy_s(bytes, 4, "abcd", 4)));
  EXPECT_THROW(CheckCopyResult(platform::memcpy_s(bytes, 3, "abcd", 4)), CInvalidArgumentException);
  EXPECT_THROW(CheckCopyResult(platform::memcpy_s(nullptr, 4, "abcd", 4)),
               CInvalidArgumentException);
}

}  // namespace
