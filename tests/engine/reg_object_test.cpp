/*
 * Exercises the table of replacement variables that a CRegObject holds. One table-driven test
 * plays definitions and resets into a fresh registrar, then checks the pair count and some
 * lookups. Others check that stored texts are copies at a fixed address, and use the allocation
 * hook's live block count to show that failures, resets and destruction leave no block behind. The
 * last pins the reference and interface methods.
 */
#include "engine/reg_object.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/allocation_hook.h"

namespace {

namespace hook = platform::allocation_hook;

// A step defines a pair (expecting `result`), or resets when `name` is kReset.
const LPCWSTR kReset = u"<reset>";
struct Step {
  LPCWSTR name;
  LPCWSTR value;
  HRESULT result = S_OK;
};
struct Lookup {
  LPCWSTR name;
  LPCWSTR value;  // null: not found
};
struct TableCase {
  const char* title;
  std::vector<Step> steps;
  // Counts stored pairs, not distinct names: FILE_EXTENSION defined twice gives 2, although a
  // lookup finds the first value.
  std::int32_t count;
  std::vector<Lookup> lookups;
};

TEST(ReplacementTable, DefinesResetsAndLooksUp) {
  const TableCase cases[] = {
      {"the first definition wins",
       {{u"FILE_EXTENSION", u"pes"}, {u"FILE_EXTENSION", u"dst"}},
       2,
       {{u"FILE_EXTENSION", u"pes"}}},
      {"names compare without letter case",
       {{u"DOCUMENT_CLASS", u"UX.Document"}},
       1,
       {{u"document_class", u"UX.Document"}, {u"Document_Class", u"UX.Document"}}},
      {"the first wins in any letter case",
       {{u"Name", u"first"}, {u"NAME", u"second"}},
       2,
       {{u"name", u"first"}, {u"NAME", u"first"}}},
      {"whole names only",
       {{u"FILE", u"a"}, {u"FILE_EXTENSION", u"b"}},
       2,
       {{u"FILE_EXTENSION", u"b"}, {u"FILE_EXT", nullptr}, {u"", nullptr}}},
      {"an empty value is a value", {{u"EMPTY", u""}}, 1, {{u"EMPTY", u""}}},
      {"null texts are refused",
       {{u"KEPT", u"v"}, {nullptr, u"v", E_INVALIDARG}, {u"NULL_VALUE", nullptr, E_INVALIDARG}},
       1,
       {{u"KEPT", u"v"}, {u"NULL_VALUE", nullptr}}},
      {"reset forgets every pair",
       {{u"A", u"1"}, {u"B", u"2"}, {kReset, nullptr}},
       0,
       {{u"A", nullptr}, {u"B", nullptr}}},
      {"definitions after a reset start again",
       {{u"A", u"old"}, {kReset, nullptr}, {u"A", u"new"}},
       1,
       {{u"A", u"new"}}},
  };
  for (const TableCase& c : cases) {
    SCOPED_TRACE(c.title);
    CRegObject registrar;
    for (const Step& step : c.steps) {
      // Pointers are compared, not texts, so a case asks for a reset by using kReset itself; a
      // null name does not match and reaches DefineReplacement, which has to refuse it.
      if (step.name == kReset) {
        EXPECT_EQ(registrar.ResetReplacements(), S_OK);
      } else {
        EXPECT_EQ(registrar.DefineReplacement(step.name, step.value), step.result);
      }
    }
    EXPECT_EQ(registrar.Table().Count(), c.count);
    for (const Lookup& lookup : c.lookups) {
      LPCWSTR found = registrar.LookUpValue(lookup.name);
      if (lookup.value == nullptr) {
        EXPECT_EQ(found, nullptr);
      } else {
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(std::u16string(found), lookup.value);
      }
    }
  }
}

TEST(ReplacementTable, KeepsCopiesThatStayPutWhileTheTableGrows) {
  CRegObject registrar;
  std::u16string name = u"FIRST";
  std::u16string value = u"value";
  registrar.DefineReplacement(name.c_str(), value.c_str());
  LPCWSTR found = registrar.LookUpValue(u"FIRST");
  name[0] = u'X';  // the caller's texts are not referred to afterwards
  value[0] = u'X';
  for (int i = 0; i < 1000; ++i) {
    // Only 26 different names come up; the repeats are stored too, so the count below is 1 + 1000.
    const std::u16string more = u"NAME" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26));
    registrar.DefineReplacement(more.c_str(), u"more");
  }
  // Compares addresses: growth may move the arrays, but not the copied texts, so a value looked up
  // earlier stays readable.
  EXPECT_EQ(registrar.LookUpValue(u"FIRST"), found);
  EXPECT_EQ(std::u16string(found), u"value");
  EXPECT_EQ(registrar.Table().Count(), 1001);
}

// Allocations of one definition: the name's copy, the value's copy, growing
// the names, growing the values.
TEST(ReplacementTable, AllocationFailureLeavesTheTableAsItWas) {
  for (std::uint64_t failing = 1; failing <= 4; ++failing) {
    SCOPED_TRACE(failing);
    const std::int64_t blocksBefore = hook::LiveBlockCount();
    {
      CRegObject registrar;
      ASSERT_EQ(registrar.DefineReplacement(u"KEPT", u"kept"), S_OK);
      const std::int64_t blocksWithOnePair = hook::LiveBlockCount();

      // Counts from this call. All four numbers have to hit this one definition, so both arrays
      // must need to grow for the second pair; with spare room left, it would succeed and the test
      // would fail.
      hook::FailAllocationNumber(failing);
      EXPECT_EQ(registrar.DefineReplacement(u"LOST", u"lost"), E_OUTOFMEMORY);
      hook::StopFailing();

      EXPECT_EQ(registrar.Table().Count(), 1);
      EXPECT_EQ(registrar.LookUpValue(u"LOST"), nullptr);
      EXPECT_EQ(std::u16string(registrar.LookUpValue(u"KEPT")), u"kept");
      // Copies made before the failure must be released. When the fourth allocation fails the
      // names have already grown, which replaces a block and leaves the number unchanged.
      EXPECT_EQ(hook::LiveBlockCount(), blocksWithOnePair);

      // A failed definition must not shift later names against their values.
      ASSERT_EQ(registrar.DefineReplacement(u"AFTER", u"after"), S_OK);
      EXPECT_EQ(std::u16string(registrar.LookUpValue(u"AFTER")), u"after");
    }
    EXPECT_EQ(hook::LiveBlockCount(), blocksBefore);
  }
}

TEST(ReplacementTable, DestructionAndResetReleaseEveryBlock) {
  const std::int64_t blocksBefore = hook::LiveBlockCount();
  {
    CRegObject registrar;
    registrar.DefineReplacement(u"A", u"1");
    registrar.DefineReplacement(u"B", u"2");
    registrar.ResetReplacements();
    // The count was taken before the registrar existed, so a reset has to give up the arrays as
    // well as the texts.
    EXPECT_EQ(hook::LiveBlockCount(), blocksBefore);
    registrar.DefineReplacement(u"C", u"3");
  }
  EXPECT_EQ(hook::LiveBlockCount(), blocksBefore);
}

TEST(RegObject, CountsNoReferencesAndHandsOutNoInterface) {
  CRegObject registrar;
  EXPECT_TRUE(registrar.LockReady());
  for (int i = 0; i < 3; ++i) {
    // Fixed results, not a running count: a Release that gives 0 must leave the registrar alive,
    // as it lives on the stack here.
    EXPECT_EQ(registrar.AddRef(), 1u);
    EXPECT_EQ(registrar.Release(), 0u);
  }
  // Starts out non-null, so that even a null written by QueryInterface would show.
  void* untouched = &registrar;
  EXPECT_EQ(registrar.QueryInterface(platform::IID_IUnknown, &untouched), E_NOTIMPL);
  EXPECT_EQ(untouched, &registrar);
  const platform::IID other = {0x12345678, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};
  EXPECT_EQ(registrar.QueryInterface(other, &untouched), E_NOTIMPL);
  EXPECT_EQ(untouched, &registrar);

  // Still usable afterwards.
  EXPECT_EQ(registrar.DefineReplacement(u"A", u"1"), S_OK);
  EXPECT_EQ(std::u16string(registrar.LookUpValue(u"a")), u"1");
}

}  // namespace
