/*
 * Exercises CRegistryKey against the platform's registry functions, from opening, creating and
 * borrowing keys to deleting trees and writing values. A test sets up its keys, acts through a
 * CRegistryKey, and then reads the outcome back with IdOf, QueryValue or KeyExists, which do not
 * go through the object under test. The hooks in registry_testing show what those reads cannot:
 * how many handles are open and which registry functions were called. They can also make a key
 * refuse writes or hide an entry point. Handle counts are compared with exact numbers, so a helper
 * has to close what it opens.
 */
#include "registry/registry_key.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/registry.h"
#include "support/registry_testing.h"
#include "support/registry_keys.h"
#include "support/store_test.h"

namespace {

using namespace platform;
namespace testing_hooks = platform::registry_testing;

class RegistryKeyTest : public StoreTest {
 protected:
  // ASSERT_EQ needs a function returning void, and its failure leaves this helper but not the
  // calling test. Several tests pass a path with missing levels, such as "parent\\child\\a", and
  // rely on one call to create them all.
  static void MakeKey(LPCWSTR path, LPCWSTR id = nullptr) {
    HKEY key = nullptr;
    ASSERT_EQ(CreateKey(HKEY_CURRENT_USER, path, &key), ERROR_SUCCESS);
    if (id != nullptr) {
      const std::u16string text(id);
      // The size is in bytes and includes the terminator: "first" has 5 characters, so (5 + 1) * 2
      // = 12 bytes.
      RegSetValueExW(key, u"id", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                     static_cast<DWORD>((text.size() + 1) * 2));
    }
    // Left open, this handle would be counted by the tests that expect OpenHandleCount to be 1.
    RegCloseKey(key);
  }

  static std::u16string IdOf(HKEY key) {
    const QueriedValue value = QueryValue(key, u"id");
    if (value.status != ERROR_SUCCESS) return u"<none>";
    // Undoes MakeKey's size: 12 bytes / 2 - 1 = 5 characters. The value must hold at least its
    // terminator, or the subtraction would wrap around.
    return std::u16string(reinterpret_cast<const char16_t*>(value.data.data()),
                          value.data.size() / 2 - 1);
  }
};

TEST_F(RegistryKeyTest, OpenKeyReplacesTheHeldKeyOnlyOnSuccess) {
  MakeKey(u"first", u"first");
  MakeKey(u"second", u"second");
  // The failed open has to leave "first" held. The last row shows that letter case and a trailing
  // backslash make no difference to the name.
  const struct {
    LPCWSTR name;
    LONG status;
    LPCWSTR heldAfter;
  } cases[] = {
      {u"missing", ERROR_FILE_NOT_FOUND, u"first"},
      {u"second", ERROR_SUCCESS, u"second"},
      {u"SECOND\\", ERROR_SUCCESS, u"second"},
  };
  for (const auto& c : cases) {
    // A fresh object for each row, so that every row starts out holding "first".
    CRegistryKey key;
    ASSERT_EQ(key.OpenKey(HKEY_CURRENT_USER, u"first", KEY_READ), ERROR_SUCCESS);
    EXPECT_EQ(key.OpenKey(HKEY_CURRENT_USER, c.name, KEY_READ), c.status);
    EXPECT_EQ(IdOf(key.Handle()), c.heldAfter);
    // One handle is right in both outcomes: after a failure it is the old key's, after a success
    // the new one's.
    EXPECT_EQ(testing_hooks::OpenHandleCount(), 1u) << "the replaced key is closed";
  }
}

TEST_F(RegistryKeyTest, ReplacementReturnsTheCloseStatusAndHoldsTheNewKey) {
  MakeKey(u"first", u"first");
  MakeKey(u"second", u"second");
  CRegistryKey key;
  ASSERT_EQ(key.OpenKey(HKEY_CURRENT_USER, u"first", KEY_READ), ERROR_SUCCESS);
  ASSERT_EQ(RegCloseKey(key.Handle()), ERROR_SUCCESS);  // the held handle goes bad behind its back
  // The second open itself works, as the next line shows. The status reported is that of closing
  // the stale handle, so an error here does not mean that the object kept its old key.
  EXPECT_EQ(key.OpenKey(HKEY_CURRENT_USER, u"second", KEY_READ), ERROR_INVALID_HANDLE);
  EXPECT_EQ(IdOf(key.Handle()), u"second");
}

TEST_F(RegistryKeyTest, NullNameOpensASecondSeparatelyClosableHandle) {
  MakeKey(u"first", u"first");
  CRegistryKey parent;
  ASSERT_EQ(parent.OpenKey(HKEY_CURRENT_USER, u"first", KEY_READ), ERROR_SUCCESS);
  CRegistryKey again;
  // With no name, the key behind the parent handle is opened again, under a handle of its own.
  ASSERT_EQ(again.OpenKey(parent.Handle(), nullptr, KEY_READ), ERROR_SUCCESS);
  EXPECT_NE(again.Handle(), parent.Handle());
  // Closing the first handle before reading through the second shows that neither depends on the
  // other.
  EXPECT_EQ(parent.CloseKey(), ERROR_SUCCESS);
  EXPECT_EQ(IdOf(again.Handle()), u"first");
}

TEST_F(RegistryKeyTest, CloseKeyOfAnEmptyObjectReturnsZero) {
  CRegistryKey key;
  EXPECT_EQ(key.CloseKey(), ERROR_SUCCESS);
  EXPECT_EQ(key.Handle(), nullptr);
}

TEST_F(RegistryKeyTest, ViewBitsFollowTheAccessMask) {
  MakeKey(u"first");
  CRegistryKey key;
  ASSERT_EQ(key.OpenKey(HKEY_CURRENT_USER, u"first", KEY_READ | KEY_WOW64_64KEY), ERROR_SUCCESS);
  // KEY_READ's own bits must not show up, since ViewBits gives just the part of the mask that
  // selects the 32-bit or 64-bit view.
  EXPECT_EQ(key.ViewBits(), KEY_WOW64_64KEY);
  key.CloseKey();
  // Closing resets the bits, so an object used again does not carry over the view of its former
  // key.
  EXPECT_EQ(key.ViewBits(), 0u);
}

TEST_F(RegistryKeyTest, CreateKeyWritesTheDispositionOnlyOnSuccess) {
  // The order of the rows matters: the first creates "made", and the second finds it under another
  // case and so reports an existing key.
  const struct {
    HKEY parent;
    LPCWSTR name;
    LONG status;
    DWORD disposition;
  } cases[] = {
      {HKEY_CURRENT_USER, u"made", ERROR_SUCCESS, REG_CREATED_NEW_KEY},
      {HKEY_CURRENT_USER, u"MADE", ERROR_SUCCESS, REG_OPENED_EXISTING_KEY},
      {nullptr, u"made", ERROR_INVALID_HANDLE, 77},
  };
  for (const auto& c : cases) {
    CRegistryKey key;
    // 77 is neither of the two dispositions, so finding it unchanged proves that the failed call
    // wrote nothing.
    DWORD disposition = 77;
    EXPECT_EQ(key.CreateKey(c.parent, c.name, nullptr, 0, kReadWrite, nullptr, &disposition),
              c.status);
    EXPECT_EQ(disposition, c.disposition);
    EXPECT_EQ(key.Handle() != nullptr, c.status == ERROR_SUCCESS);
  }
}

TEST_F(RegistryKeyTest, DeleteKeyTreeOfAMissingChildDeletesNothing) {
  MakeKey(u"parent\\child");
  CRegistryKey parent;
  ASSERT_EQ(parent.OpenKey(HKEY_CURRENT_USER, u"parent", kReadWrite), ERROR_SUCCESS);
  // A missing name has to be reported as such, without touching the parent's other children.
  EXPECT_EQ(parent.DeleteKeyTree(u"missing"), ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, u"parent\\child"));
}

TEST_F(RegistryKeyTest, DeleteKeyTreeDeletesEveryLevelAndKeepsTheParent) {
  MakeKey(u"parent", u"parent");
  // The tree has both depth (child, a, deep, deeper) and siblings (a and b, deep and other), so
  // deletion must descend and also go on to the next child at the same level. "sibling" lies
  // outside the deleted branch.
  for (LPCWSTR path : {u"parent\\child\\a\\deep\\deeper", u"parent\\child\\a\\other",
                       u"parent\\child\\b", u"parent\\sibling"}) {
    MakeKey(path);
  }
  CRegistryKey parent;
  ASSERT_EQ(parent.OpenKey(HKEY_CURRENT_USER, u"parent", kReadWrite), ERROR_SUCCESS);
  EXPECT_EQ(parent.DeleteKeyTree(u"child"), ERROR_SUCCESS);
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, u"parent\\child"));
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, u"parent\\sibling"));
  EXPECT_EQ(IdOf(parent.Handle()), u"parent");
}

TEST_F(RegistryKeyTest, DeleteKeyTreeStopsAtAGrandchildThatCannotBeDeleted) {
  for (LPCWSTR path : {u"parent\\child\\a", u"parent\\child\\b", u"parent\\child\\c"}) {
    MakeKey(path);
  }
  // Refuses writing to the middle one of three children, which leaves one child before it and one
  // after it.
  testing_hooks::SetKeyRefusal(HKEY_CURRENT_USER, u"parent\\child\\b",
                               testing_hooks::Refusal::kWrite);
  CRegistryKey parent;
  ASSERT_EQ(parent.OpenKey(HKEY_CURRENT_USER, u"parent", kReadWrite), ERROR_SUCCESS);
  EXPECT_EQ(parent.DeleteKeyTree(u"child"), ERROR_ACCESS_DENIED);
  // What was deleted before the failure stays deleted; there is no rollback. "c" survives because
  // the work ends at "b".
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, u"parent\\child\\a"));
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, u"parent\\child\\b"));
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, u"parent\\child\\c"));
  // Lifts the refusal so that the key can be written and deleted again once the test is over.
  testing_hooks::SetKeyRefusal(HKEY_CURRENT_USER, u"parent\\child\\b",
                               testing_hooks::Refusal::kNone);
}

TEST_F(RegistryKeyTest, DeleteChildKeyLooksTheEntryPointUpOnce) {
  MakeKey(u"parent\\one");
  MakeKey(u"parent\\two");
  CRegistryKey parent;
  ASSERT_EQ(parent.OpenKey(HKEY_CURRENT_USER, u"parent", kReadWrite), ERROR_SUCCESS);
  EXPECT_EQ(parent.DeleteChildKey(u"one"), ERROR_SUCCESS);
  // The counts keep adding up, so the second deletion's own calls are the difference between the
  // two snapshots.
  const auto afterFirst = testing_hooks::RegistryCallCounts();
  EXPECT_EQ(parent.DeleteChildKey(u"two"), ERROR_SUCCESS);
  const auto afterSecond = testing_hooks::RegistryCallCounts();
  EXPECT_GE(afterFirst.getProcAddress, 1u);
  // Equal totals mean that the second deletion reused the entry point already found, while
  // regDeleteKeyEx went up by exactly one.
  EXPECT_EQ(afterSecond.getProcAddress, afterFirst.getProcAddress);
  EXPECT_EQ(afterSecond.getModuleHandle, afterFirst.getModuleHandle);
  EXPECT_EQ(afterSecond.regDeleteKeyEx - afterFirst.regDeleteKeyEx, 1u);
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, u"parent\\one"));
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, u"parent\\two"));
}

// In a process of its own, since the lookup is made once per process.
TEST_F(RegistryKeyTest, DeleteChildKeyFallsBackToRegDeleteKeyW) {
  // The "threadsafe" style starts the test binary afresh for the child and runs just this test in
  // it. A plain fork would inherit a lookup that an earlier test had already made.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Failed expectations inside the child would not reach the parent, so every check is folded into
  // the exit status. The entry point is hidden before the first deletion, because that is when the
  // lookup happens. Two deletions with a single lookup show that the failed lookup is remembered
  // too.
  EXPECT_EXIT(
      {
        testing_hooks::HideRegDeleteKeyEx(true);
        MakeKey(u"parent\\one");
        MakeKey(u"parent\\two");
        CRegistryKey parent;
        parent.OpenKey(HKEY_CURRENT_USER, u"parent", kReadWrite);
        const bool deleted = parent.DeleteChildKey(u"one") == ERROR_SUCCESS &&
                             parent.DeleteChildKey(u"two") == ERROR_SUCCESS;
        parent.CloseKey();
        const auto calls = testing_hooks::RegistryCallCounts();
        const bool asExpected = deleted && !KeyExists(HKEY_CURRENT_USER, u"parent\\one") &&
                                calls.getModuleHandle == 1 && calls.getProcAddress == 1 &&
                                calls.regDeleteKey == 2 && calls.regDeleteKeyEx == 0;
        std::exit(asExpected ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(RegistryKeyTest, HasChildKeysIsFalseWithoutChildrenOrWhenTheQueryFails) {
  MakeKey(u"parent\\child");
  const struct {
    LPCWSTR path;
    REGSAM access;
    bool expected;
  } cases[] = {
      {u"parent", KEY_READ, true},
      {u"parent\\child", KEY_READ, false},
      {u"parent", KEY_WRITE, false},  // no right to query
  };
  for (const auto& c : cases) {
    CRegistryKey key;
    ASSERT_EQ(key.OpenKey(HKEY_CURRENT_USER, c.path, c.access), ERROR_SUCCESS);
    // A char16_t string cannot be streamed as text, so the message shows its address.
    EXPECT_EQ(key.HasChildKeys(), c.expected) << static_cast<const void*>(c.path);
  }
  // An object that holds no key also answers false.
  EXPECT_FALSE(CRegistryKey().HasChildKeys());
}

TEST_F(RegistryKeyTest, WritesStoreTheirTypeAndSize) {
  using Bytes = std::vector<BYTE>;
  CRegistryKey key;
  ASSERT_EQ(key.CreateKey(HKEY_CURRENT_USER, u"values", nullptr, 0, kReadWrite, nullptr, nullptr),
            ERROR_SUCCESS);
  const BYTE someBytes[] = {0xAB};
  // Empty text still stores its terminator, hence the two zero bytes expected below.
  ASSERT_EQ(key.WriteString(u"empty", u"", REG_SZ), ERROR_SUCCESS);
  // A null name addresses the key's default value.
  ASSERT_EQ(key.WriteString(nullptr, u"x", REG_SZ), ERROR_SUCCESS);
  // The size is found by scanning to the empty string that ends the list: a, 0, b, 0, 0 makes 5
  // characters, or 10 bytes. The literal's own extra terminator is not stored.
  ASSERT_EQ(key.WriteMultiString(u"ab", u"a\0b\0\0"), ERROR_SUCCESS);
  // The scan ends at the first empty string, so "b" is dropped and 3 characters, or 6 bytes,
  // remain.
  ASSERT_EQ(key.WriteMultiString(u"a only", u"a\0\0b\0\0"), ERROR_SUCCESS);
  ASSERT_EQ(key.WriteDword(u"one", 1), ERROR_SUCCESS);
  // A length of zero still creates the value, with its type and no data.
  ASSERT_EQ(key.WriteBinary(u"nothing", someBytes, 0), ERROR_SUCCESS);
  const struct {
    LPCWSTR name;
    DWORD type;
    Bytes bytes;
  } cases[] = {
      {u"empty", REG_SZ, Bytes{0, 0}},
      {nullptr, REG_SZ, Bytes{'x', 0, 0, 0}},
      {u"ab", REG_MULTI_SZ, Bytes{'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0}},
      {u"a only", REG_MULTI_SZ, Bytes{'a', 0, 0, 0, 0, 0}},
      {u"one", REG_DWORD, Bytes{1, 0, 0, 0}},
      {u"nothing", REG_BINARY, Bytes{}},
  };
  for (const auto& c : cases) {
    const QueriedValue value = QueryValue(key.Handle(), c.name);
    ASSERT_EQ(value.status, ERROR_SUCCESS);
    EXPECT_EQ(value.type, c.type);
    EXPECT_EQ(value.data, c.bytes);
  }
}

TEST_F(RegistryKeyTest, NullTextOrDataIsInvalidAndWritesNothing) {
  CRegistryKey key;
  ASSERT_EQ(key.CreateKey(HKEY_CURRENT_USER, u"values", nullptr, 0, kReadWrite, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(key.WriteString(u"s", nullptr, REG_SZ), ERROR_INVALID_DATA);
  EXPECT_EQ(key.WriteMultiString(u"m", nullptr), ERROR_INVALID_DATA);
  // Starts at a number other than the expected 0, so a query that fails without writing cannot
  // pass.
  DWORD values = 99;
  RegQueryInfoKeyW(key.Handle(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values,
                   nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(values, 0u);
}

TEST_F(RegistryKeyTest, RemoveValueOfAMissingValueChangesNothing) {
  CRegistryKey key;
  ASSERT_EQ(key.CreateKey(HKEY_CURRENT_USER, u"values", nullptr, 0, kReadWrite, nullptr, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(key.WriteDword(u"kept", 7), ERROR_SUCCESS);
  EXPECT_EQ(key.RemoveValue(u"missing"), ERROR_FILE_NOT_FOUND);
  // A DWORD is stored with its lowest byte first, so 7 reads back as 7, 0, 0, 0.
  EXPECT_EQ(QueryValue(key.Handle(), u"kept").data, (std::vector<BYTE>{7, 0, 0, 0}));
  // Value names, like key names, match without regard to case.
  EXPECT_EQ(key.RemoveValue(u"KEPT"), ERROR_SUCCESS);
  EXPECT_EQ(QueryValue(key.Handle(), u"kept").status, ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryKeyTest, ABorrowedRootIsNeverClosed) {
  {
    CRegistryKey borrower;
    borrower.BorrowHandle(HKEY_CLASSES_ROOT);
    EXPECT_EQ(borrower.WriteDword(u"on the root", 1), ERROR_SUCCESS);
    // Lets go of the handle without closing it. The borrower's destructor then finds nothing to
    // close when the block ends.
    borrower.DropHandle();
    EXPECT_EQ(borrower.Handle(), nullptr);
  }
  CRegistryKey key;
  // Creating a key below the root after the borrower is gone shows that the root is still usable.
  EXPECT_EQ(key.CreateKey(HKEY_CLASSES_ROOT, u"after", nullptr, 0, kReadWrite, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(QueryValue(HKEY_CLASSES_ROOT, u"on the root").status, ERROR_SUCCESS);
}

TEST_F(RegistryKeyTest, ABorrowedKeyStaysOpenForItsOwner) {
  MakeKey(u"owned", u"owned");
  CRegistryKey owner;
  ASSERT_EQ(owner.OpenKey(HKEY_CURRENT_USER, u"owned", kReadWrite), ERROR_SUCCESS);
  {
    CRegistryKey borrower;
    borrower.BorrowHandle(owner.Handle());
    EXPECT_EQ(borrower.WriteDword(u"through the borrower", 2), ERROR_SUCCESS);
    borrower.DropHandle();
  }
  EXPECT_EQ(IdOf(owner.Handle()), u"owned");
  // Still just the owner's handle: borrowing opened none and dropping closed none.
  EXPECT_EQ(testing_hooks::OpenHandleCount(), 1u);
}

}  // namespace
