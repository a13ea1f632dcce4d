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
    EXPECT_EQ((result > 0) - (result < 0), c.sign) << "case " << (&c - cases);
  }
}

TEST(CharNext, StepsOneCharacterAndStopsAtTheEnd) {
  const char16_t text[] = u"a\U0001F9F5\xD800z";
  LPCWSTR position = text;
  const int steps[] = {1, 2, 1, 1};  // an unpaired surrogate is one step
  for (const int step : steps) {
    LPCWSTR next = platform::CharNextW(position);
    EXPECT_EQ(next - position, step);
    position = next;
  }
  EXPECT_EQ(*position, 0);
  EXPECT_EQ(platform::CharNextW(position), position);
}

// The copies' results are what CheckCopyResult turns into exceptions.
TEST(BoundedCopies, GiveTheResultsCheckCopyResultExpects) {
  char16_t destination[4];
  EXPECT_EQ(platform::wcsncpy_s(destination, 4, u"abc", 3), 0);
  EXPECT_EQ(std::u16string(destination), u"abc");
  EXPECT_NO_THROW(
      CheckCopyResult(platform::wcsncpy_s(destination, 4, u"abcdef", platform::kTruncate)));
  EXPECT_EQ(std::u16string(destination), u"abc");
  EXPECT_THROW(CheckCopyResult(platform::wcsncpy_s(destination, 4, u"abcdef", 6)),
               CInvalidArgumentException);
  EXPECT_EQ(destination[0], 0);

  char bytes[4];
  EXPECT_NO_THROW(CheckCopyResult(platform::memcpy_s(bytes, 4, "abcd", 4)));
  EXPECT_THROW(CheckCopyResult(platform::memcpy_s(bytes, 3, "abcd", 4)), CInvalidArgumentException);
  EXPECT_THROW(CheckCopyResult(platform::memcpy_s(nullptr, 4, "abcd", 4)),
               CInvalidArgumentException);
}

}  // namespace
