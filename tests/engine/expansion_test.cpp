#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/reg_object.h"
#include "engine/script_parser.h"
#include "platform/allocation_hook.h"
#include "platform/memory.h"

namespace {
using platform::allocation_hook::AllocationCount;
using platform::allocation_hook::FailAllocationNumber;
using platform::allocation_hook::LiveBlockCount;
using platform::allocation_hook::StopFailing;

const std::u16string kName31(31, u'N');
const std::u16string kName32(32, u'N');
const std::u16string kMidValue(100, u'm');
const std::u16string kLongValue(3000, u'v');

class ExpandScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const struct {
      std::u16string name;
      std::u16string value;
    } variables[] = {
        {u"FILE_EXTENSION", u"zur"},
        {u"DOCUMENT_CLASS", u"UX.Document"},
        {u"A", u"1"},
        {u"AB", u"ab"},
        {u"B", u"2"},
        {u"EMPTY", u""},
        {u"SELF", u"%FILE_EXTENSION%"},
        {u" PAD ", u"padded"},
        {u"MID", kMidValue},
        {u"LONG", kLongValue},
        {kName31, u"thirty-one"},
        {kName32, u"never looked up"},
    };
    for (const auto& v : variables) {
      ASSERT_EQ(registrar.DefineReplacement(v.name.c_str(), v.value.c_str()), S_OK);
    }
  }
  void TearDown() override { StopFailing(); }

  CRegObject registrar;
  CScriptParser parser{&registrar};
};

TEST_F(ExpandScriptTest, ReplacesReferencesAndDoubledPercentSigns) {
  const struct {
    std::u16string text;
    std::u16string expanded;
  } cases[] = {
      {u"", u""},
      {u"HKCR { .zur = s 'x' }", u"HKCR { .zur = s 'x' }"},
      {u"%%", u"%"},
      {u"%%%%", u"%%"},
      {u"100%% sure", u"100% sure"},
      {u"%A%%B%", u"12"},
      {u"%A%%%%B%", u"1%2"},
      {u".%FILE_EXTENSION% = '%DOCUMENT_CLASS%'", u".zur = 'UX.Document'"},
      {u"x%EMPTY%y", u"xy"},
      {u"%SELF%", u"%FILE_EXTENSION%"},
      {u"%file_extension%", u"zur"},
      {u"%File_Extension%", u"zur"},
      {u"% PAD %", u"padded"},
      {u"%" + kName31 + u"%", u"thirty-one"},
      {u"\U0001F9F5%A%\U0001F9F5%%", u"\U0001F9F51\U0001F9F5%"},
      {u"\xD800x\xDC00", u"\xD800x\xDC00"},  // lone surrogates pass unchanged
  };
  for (const auto& c : cases) {
    LPWSTR expanded = nullptr;
    ASSERT_EQ(parser.ExpandScript(c.text.c_str(), &expanded), S_OK);
    ASSERT_NE(expanded, nullptr);
    EXPECT_EQ(std::u16string(expanded), c.expanded);
    EXPECT_EQ(parser.Cursor(), c.text.c_str() + c.text.size());  // on the input's NUL
    platform::CoTaskMemFree(expanded);
  }
}

// A pass looks each name up once and keeps the few it met: every reference
// must still get its own variable's value, in any order, any letter case and
// however many names the script uses.
TEST_F(ExpandScriptTest, EveryReferenceGetsItsOwnValueHoweverOftenNamesRecur) {
  const struct {
    std::u16string reference;
    std::u16string value;
  } references[] = {
      {u"%A%", u"1"},          {u"%B%", u"2"},
      {u"%a%", u"1"},          {u"%FILE_EXTENSION%", u"zur"},
      {u"%EMPTY%", u""},       {u"%DOCUMENT_CLASS%", u"UX.Document"},
      {u"%MID%", kMidValue},   {u"%SELF%", u"%FILE_EXTENSION%"},
      {u"% PAD %", u"padded"}, {u"%" + kName31 + u"%", u"thirty-one"},
      {u"%%", u"%"},
  };
  std::u16string text;
  std::u16string expected;
  for (int round = 0; round < 40; ++round) {
    const auto& r = references[(round * 7) % std::size(references)];
    text += r.reference + u" ";
    expected += r.value + u" ";
  }
  LPWSTR expanded = nullptr;
  ASSERT_EQ(parser.ExpandScript(text.c_str(), &expanded), S_OK);
  EXPECT_EQ(std::u16string(expanded), expected);
  platform::CoTaskMemFree(expanded);

  // A name never defined fails, however many were found before it.
  text += u"%UNDEFINED%";
  EXPECT_EQ(parser.ExpandScript(text.c_str(), &expanded), DISP_E_EXCEPTION);
  EXPECT_EQ(expanded, nullptr);
}

// A name that begins another, or that another begins, is a name of its own,
// also once the longer or the shorter one has been looked up in the pass.
TEST_F(ExpandScriptTest, ANameThatBeginsAnotherGetsItsOwnValueOrFails) {
  const struct {
    std::u16string text;
    std::u16string expanded;  // empty: the text does not expand
  } cases[] = {
      {u"%A%%AB%%A%", u"1ab1"},
      {u"%AB%%A%%AB%", u"ab1ab"},
      {u"%ab% %a%", u"ab 1"},
      {u"%FILE_EXTENSION% %FILE%", u""},
      {u"%FILE% %FILE_EXTENSION%", u""},
      {u"%FILE_EXTENSION% %FILE_EXTENSIO%", u""},
      {u"%FILE_EXTENSION% %FILE_EXTENSIONS%", u""},
      {u"%A% %ABC%", u""},
  };
  for (const auto& c : cases) {
    CScriptParser fresh(&registrar);
    LPWSTR expanded = nullptr;
    const HRESULT hr = fresh.ExpandScript(c.text.c_str(), &expanded);
    if (c.expanded.empty()) {
      EXPECT_EQ(hr, DISP_E_EXCEPTION) << c.text.size();
      EXPECT_EQ(expanded, nullptr);
    } else {
      ASSERT_EQ(hr, S_OK) << c.text.size();
      EXPECT_EQ(std::u16string(expanded), c.expanded);
    }
    platform::CoTaskMemFree(expanded);
  }
}

TEST_F(ExpandScriptTest, FailsForBadReferencesWithNothingAllocated) {
  const struct {
    std::u16string text;
    HRESULT result;
    std::size_t cursor;  // offset into the text where the failure was found
  } cases[] = {
      {u"%", DISP_E_EXCEPTION, 1},
      {u"abc%", DISP_E_EXCEPTION, 4},
      {u"50% off", DISP_E_EXCEPTION, 3},
      {u"%%%", DISP_E_EXCEPTION, 3},
      {u"%A%%", DISP_E_EXCEPTION, 4},
      {u"50% and 20%", DISP_E_EXCEPTION, 3},  // the stray sign pairs with the next
      {u"%UNDEFINED%", DISP_E_EXCEPTION, 1},
      {u"%PAD%", DISP_E_EXCEPTION, 1},  // names are not trimmed
      {u"% A %", DISP_E_EXCEPTION, 1},
      {u"'%A%' %" + kName32 + u"%", E_FAIL, 7},
      {u"a% " + kName31 + u"%", E_FAIL, 2},
      {u"%A% %" + kLongValue + u"%", E_FAIL, 5},
  };
  for (const auto& c : cases) {
    const std::int64_t blocksBefore = LiveBlockCount();
    WCHAR untouched[1] = {};
    LPWSTR expanded = untouched;
    EXPECT_EQ(parser.ExpandScript(c.text.c_str(), &expanded), c.result) << c.text.size();
    EXPECT_EQ(expanded, nullptr);
    EXPECT_EQ(static_cast<std::size_t>(parser.Cursor() - c.text.c_str()), c.cursor)
        << c.text.size();
    EXPECT_EQ(LiveBlockCount(), blocksBefore);
  }
}

TEST_F(ExpandScriptTest, RefusesNullArgumentsWithoutTouchingAnything) {
  const WCHAR text[] = u"x";
  parser.SetCursor(text);
  WCHAR untouched[1] = {};
  LPWSTR expanded = untouched;
  EXPECT_EQ(parser.ExpandScript(nullptr, &expanded), E_POINTER);
  EXPECT_EQ(expanded, untouched);
  EXPECT_EQ(parser.ExpandScript(text, nullptr), E_POINTER);
  EXPECT_EQ(parser.Cursor(), text);
}

TEST_F(ExpandScriptTest, StartsWithTwiceTheTextAndGrowsForLongValues) {
  // A text of 49 units starts with 1000 units, one of 50 with 100: a value of
  // 100 units fits the first block but not the second.
  const std::u16string filler44(44, u'.');
  const std::u16string filler45(45, u'.');
  const std::u16string eightLong = u"%LONG%%LONG%%LONG%%LONG%%LONG%%LONG%%LONG%%LONG%%%";
  const struct {
    std::u16string text;
    std::u16string expanded;
    std::uint64_t allocations;
  } cases[] = {
      {filler44 + u"%MID%", filler44 + kMidValue, 1},
      {filler45 + u"%MID%", filler45 + kMidValue, 2},
      {filler44 + u"%LONG%", filler44 + kLongValue, 2},
      {filler45 + u"%LONG%", filler45 + kLongValue, 2},
      {eightLong, std::u16string(8 * kLongValue.size(), u'v') + u"%", 5},  // doubling
  };
  for (const auto& c : cases) {
    const std::uint64_t before = AllocationCount();
    LPWSTR expanded = nullptr;
    ASSERT_EQ(parser.ExpandScript(c.text.c_str(), &expanded), S_OK);
    EXPECT_EQ(AllocationCount() - before, c.allocations) << c.text.size();
    EXPECT_EQ(std::u16string(expanded), c.expanded);
    platform::CoTaskMemFree(expanded);
  }
}

TEST_F(ExpandScriptTest, AllocationFailuresGiveOutOfMemoryAndLeaveNothing) {
  // Allocation 1 is the first block; later ones are reallocations as the
  // long values arrive.
  const std::u16string text = u"HKCR { %LONG% %LONG% %LONG% }";
  const WCHAR elsewhere[] = u"";
  const struct {
    std::uint64_t failingAllocation;
    bool everyLaterFails;
    LPCWSTR cursor;  // the creation's failure leaves the cursor alone
  } cases[] = {
      {1, false, elsewhere},
      {2, false, text.c_str() + 8},  // the first %LONG% no longer fits
      {3, false, text.c_str() + 15},
      {2, true, text.c_str() + 8},
  };
  for (const auto& c : cases) {
    const std::int64_t blocksBefore = LiveBlockCount();
    WCHAR untouched[1] = {};
    LPWSTR expanded = untouched;
    parser.SetCursor(elsewhere);
    FailAllocationNumber(c.failingAllocation, c.everyLaterFails);
    EXPECT_EQ(parser.ExpandScript(text.c_str(), &expanded), E_OUTOFMEMORY) << c.failingAllocation;
    StopFailing();
    EXPECT_EQ(expanded, nullptr);
    EXPECT_EQ(parser.Cursor(), c.cursor) << c.failingAllocation;
    EXPECT_EQ(LiveBlockCount(), blocksBefore) << c.failingAllocation;
  }
}

}  // namespace
