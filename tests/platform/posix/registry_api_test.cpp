// The stand-in registry's statuses, as the Windows registry gives them.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/registry.h"
#include "support/registry_testing.h"
#include "support/guarded_page.h"
#include "support/registry_keys.h"

namespace {

using namespace platform;
namespace hooks = platform::registry_testing;

// The caller owns the returned handle and must close it, or the handle count in TearDown fails the
// test. A failure is recorded but does not stop the test, as EXPECT_EQ does not return.
HKEY Create(HKEY parent, LPCWSTR path, REGSAM access = kReadWrite) {
  HKEY key = nullptr;
  EXPECT_EQ(CreateKey(parent, path, &key, access), ERROR_SUCCESS);
  return key;
}

// Like Create, but the key must exist already. The access is spelled out by each caller, since the
// rights of the handle are often what is tested.
HKEY Open(HKEY parent, LPCWSTR path, REGSAM access) {
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(parent, path, 0, access, &key), ERROR_SUCCESS);
  return key;
}

// Returns the status unchecked, so that refused writes can be tested too. The size of 4 is that of
// the DWORD passed by address.
LONG SetDword(HKEY key, LPCWSTR name, DWORD value) {
  return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
}

// Leaves no handle behind: a key that was opened is closed again before the status is returned.
// Opening a root with a null or empty path gives back the root itself, which the comparison with
// parent leaves alone.
LONG OpenStatus(HKEY parent, LPCWSTR path, REGSAM access = KEY_READ) {
  HKEY key = nullptr;
  const LONG status = RegOpenKeyExW(parent, path, 0, access, &key);
  if (status == ERROR_SUCCESS && key != parent) RegCloseKey(key);
  return status;
}

// The length is the room offered in units, including the terminator, and must not exceed the 300
// of the buffer. With a length of 1 even the name "b" does not fit, as it needs 2.
LONG EnumStatus(HKEY key, DWORD index, DWORD length = 256) {
  WCHAR name[300];
  return RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
}

// 16 bytes are ample for the DWORD values the tests read this way, so ERROR_MORE_DATA is not
// expected here.
LONG QueryStatus(HKEY key, LPCWSTR name) {
  BYTE data[16];
  DWORD size = sizeof data;
  return RegQueryValueExW(key, name, nullptr, nullptr, data, &size);
}

LONG SubKeyCountStatus(HKEY key) {
  DWORD count = 0;
  return RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr, nullptr);
}

// Path(3) gives k\k\k, and Path(0) an empty path. One-letter names keep the deep paths short, so
// that depth is the limit they meet and not the length of a name.
std::u16string Path(std::size_t levels) {
  std::u16string path;
  for (std::size_t i = 0; i < levels; ++i) path += i == 0 ? u"k" : u"\\k";
  return path;
}

// The status of `call` while HKCU\a\b refuses as `refusal` says, and only then.
LONG WhileBRefuses(hooks::Refusal refusal, const std::function<LONG()>& call) {
  // The refusal belongs to the key and stays until it is replaced, so it is lifted again before
  // the next call can meet it.
  hooks::SetKeyRefusal(HKEY_CURRENT_USER, u"a\\b", refusal);
  const LONG status = call();
  hooks::SetKeyRefusal(HKEY_CURRENT_USER, u"a\\b", hooks::Refusal::kNone);
  return status;
}

// Gives each test a small, fresh tree and five open handles that differ in rights or in the state
// of their key. TearDown closes those five and then expects no open handle at all, so a test must
// close whatever else it opens.
class RegistryApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hooks::UseInMemoryStore();
    // Empties the trees, so that keys made by an earlier test are not seen by this one.
    hooks::ResetStore();
    // HKCU\a\b holding the DWORD "v"; HKCU\gone deleted while open.
    a = Create(HKEY_CURRENT_USER, u"a");
    b = Create(a, u"b");
    ASSERT_EQ(SetDword(b, u"v", 1), ERROR_SUCCESS);
    // Both handles lead to the same key as b, so a different status through them comes from the
    // handle's rights and not from the key.
    readOnly = Open(HKEY_CURRENT_USER, u"a\\b", KEY_READ);
    writeOnly = Open(HKEY_CURRENT_USER, u"a\\b", KEY_WRITE);
    gone = Create(HKEY_CURRENT_USER, u"gone");
    // Deleting by path leaves the handle open: calls through it now report ERROR_KEY_DELETED, and
    // it still has to be closed.
    ASSERT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"gone"), ERROR_SUCCESS);
  }
  void TearDown() override {
    // The statuses are ignored because a handle may still be null: TearDown also runs when an
    // assertion in SetUp stopped it halfway.
    for (HKEY key : {a, b, readOnly, writeOnly, gone}) RegCloseKey(key);
    EXPECT_EQ(hooks::OpenHandleCount(), 0u);
  }

  // Tests may rely on a and b being open for reading and writing. Null at first, so that TearDown
  // has defined values to close.
  HKEY a = nullptr, b = nullptr, readOnly = nullptr, writeOnly = nullptr, gone = nullptr;
};

// The rows run in order on one store, so a row sees what earlier rows created or set. Rows that
// try to delete a or b must therefore fail, or later rows would lose their keys. The calls capture
// the strings below by reference, so these have to outlive the loop.
TEST_F(RegistryApiTest, StatusesOfEachFunction) {
  // An invented value that no create or open call handed out.
  const HKEY unknown = reinterpret_cast<HKEY>(std::uintptr_t{0x4242});
  // Key names may have 255 units: this one is one too long, the next exactly fits.
  const std::u16string longName(256, u'n');
  const std::u16string longestName(255, u'n');
  // One unit over the limit for value names. The row for 16,383 units drops its first unit with
  // substr(1).
  const std::u16string longValueName(16384, u'v');
  // Each "k\" step is one level below the root, so this path ends at level 512, the deepest
  // allowed, and the next one level further.
  const std::u16string deepest = Path(512);
  const std::u16string tooDeep = Path(513);
  const struct {
    const char* situation;
    std::function<LONG()> call;
    LONG expected;
  } cases[] = {
      {"open an existing key, any letter case", [&] { return OpenStatus(a, u"B"); }, 0},
      {"open a missing key", [&] { return OpenStatus(a, u"missing"); }, ERROR_FILE_NOT_FOUND},
      {"open below a null handle", [&] { return OpenStatus(nullptr, u"a"); }, ERROR_INVALID_HANDLE},
      {"open below an unknown handle", [&] { return OpenStatus(unknown, u"a"); },
       ERROR_INVALID_HANDLE},
      {"open below a deleted key", [&] { return OpenStatus(gone, nullptr); }, ERROR_KEY_DELETED},
      {"open a name of 256 units", [&] { return OpenStatus(a, longName.c_str()); },
       ERROR_INVALID_PARAMETER},
      {"open a key refusing reads",
       [&] {
         // The handle a has full rights: the refusal comes from the key b itself.
         return WhileBRefuses(hooks::Refusal::kRead, [&] { return OpenStatus(a, u"b", KEY_READ); });
       },
       ERROR_ACCESS_DENIED},
      {"open a key refusing writes, for writing",
       [&] {
         return WhileBRefuses(hooks::Refusal::kWrite,
                              [&] { return OpenStatus(a, u"b", KEY_WRITE); });
       },
       ERROR_ACCESS_DENIED},
      {"open a key refusing writes, for reading",
       [&] {
         // Refusing writes does not stop a reader, so the same refusal that failed the row before
         // gives success here.
         return WhileBRefuses(hooks::Refusal::kWrite,
                              [&] { return OpenStatus(a, u"b", KEY_READ); });
       },
       0},
      {"create a name of 255 units", [&] { return CreateKey(a, longestName.c_str()); }, 0},
      {"create a name of 256 units", [&] { return CreateKey(a, longName.c_str()); },
       ERROR_INVALID_PARAMETER},
      {"create a name with a control character", [&] { return CreateKey(a, u"tab\there"); },
       ERROR_INVALID_PARAMETER},
      {"create a name with a character of two units", [&] { return CreateKey(a, u"x\U0001F9F5"); },
       0},
      {"create a name with half a character", [&] { return CreateKey(a, u"x\xD83Ey"); },
       ERROR_INVALID_PARAMETER},
      {"create at the 512th level", [&] { return CreateKey(HKEY_LOCAL_MACHINE, deepest.c_str()); },
       0},
      {"create at the 513th level", [&] { return CreateKey(HKEY_LOCAL_MACHINE, tooDeep.c_str()); },
       ERROR_INVALID_PARAMETER},
      {"create through a handle without KEY_CREATE_SUB_KEY",
       [&] { return CreateKey(readOnly, u"new"); }, ERROR_ACCESS_DENIED},
      {"create an existing key through a handle without KEY_CREATE_SUB_KEY",
       [&] {
         // A null path opens a again with fewer rights. As b exists, nothing has to be created and
         // the missing right does not matter. The handle is closed before the status is returned,
         // to keep the handle count right.
         HKEY readable = Open(a, nullptr, KEY_READ);
         const LONG status = CreateKey(readable, u"b");
         RegCloseKey(readable);
         return status;
       },
       0},
      {"create below a deleted key", [&] { return CreateKey(gone, u"x"); }, ERROR_KEY_DELETED},
      {"create below a null handle", [&] { return CreateKey(nullptr, u"x"); },
       ERROR_INVALID_HANDLE},
      {"close a null handle", [&] { return RegCloseKey(nullptr); }, ERROR_INVALID_HANDLE},
      {"close an unknown handle", [&] { return RegCloseKey(unknown); }, ERROR_INVALID_HANDLE},
      {"close a predefined root", [&] { return RegCloseKey(HKEY_CURRENT_USER); }, 0},
      {"close a predefined root twice", [&] { return RegCloseKey(HKEY_CURRENT_USER); }, 0},
      {"delete a key with sub-keys", [&] { return RegDeleteKeyW(HKEY_CURRENT_USER, u"a"); },
       ERROR_ACCESS_DENIED},
      {"delete a missing key", [&] { return RegDeleteKeyW(a, u"missing"); }, ERROR_FILE_NOT_FOUND},
      {"delete a key refusing writes",
       [&] {
         // b has no sub-keys, so the refusal is what stops the deletion, and b remains for the
         // rows that follow.
         return WhileBRefuses(hooks::Refusal::kWrite,
                              [&] { return RegDeleteKeyExW(a, u"b", 0, 0); });
       },
       ERROR_ACCESS_DENIED},
      {"delete below a null handle", [&] { return RegDeleteKeyW(nullptr, u"a"); },
       ERROR_INVALID_HANDLE},
      {"delete below a deleted key", [&] { return RegDeleteKeyExW(gone, u"x", 0, 0); },
       ERROR_KEY_DELETED},
      {"enumerate the first sub-key", [&] { return EnumStatus(a, 0); }, 0},
      {"enumerate past the last sub-key", [&] { return EnumStatus(b, 0); }, ERROR_NO_MORE_ITEMS},
      {"enumerate into a buffer without room for the terminator",
       [&] { return EnumStatus(a, 0, 1); }, ERROR_MORE_DATA},
      {"enumerate without KEY_ENUMERATE_SUB_KEYS", [&] { return EnumStatus(writeOnly, 0); },
       ERROR_ACCESS_DENIED},
      {"enumerate a deleted key", [&] { return EnumStatus(gone, 0); }, ERROR_KEY_DELETED},
      {"enumerate a null handle", [&] { return EnumStatus(nullptr, 0); }, ERROR_INVALID_HANDLE},
      {"count sub-keys", [&] { return SubKeyCountStatus(a); }, 0},
      {"count sub-keys without KEY_QUERY_VALUE", [&] { return SubKeyCountStatus(writeOnly); },
       ERROR_ACCESS_DENIED},
      {"count sub-keys of a deleted key", [&] { return SubKeyCountStatus(gone); },
       ERROR_KEY_DELETED},
      {"set a value without KEY_SET_VALUE", [&] { return SetDword(readOnly, u"w", 1); },
       ERROR_ACCESS_DENIED},
      {"set a value through a write-only handle", [&] { return SetDword(writeOnly, u"w", 1); }, 0},
      {"set a value name of 16,383 units",
       [&] { return SetDword(b, longValueName.substr(1).c_str(), 1); }, 0},
      {"set a value name of 16,384 units", [&] { return SetDword(b, longValueName.c_str(), 1); },
       ERROR_INVALID_PARAMETER},
      {"set a value name with a control character", [&] { return SetDword(b, u"a\nb", 1); },
       ERROR_INVALID_PARAMETER},
      {"set a value name with a character of two units",
       [&] { return SetDword(b, u"\U0001F9F5", 1); }, 0},
      {"set a value name with half a character", [&] { return SetDword(b, u"\xDC00", 1); },
       ERROR_INVALID_PARAMETER},
      {"set a value on a deleted key", [&] { return SetDword(gone, u"w", 1); }, ERROR_KEY_DELETED},
      {"set a value on an unknown handle", [&] { return SetDword(unknown, u"w", 1); },
       ERROR_INVALID_HANDLE},
      {"set the default value of a root", [&] { return SetDword(HKEY_USERS, nullptr, 1); }, 0},
      {"remove a value without KEY_SET_VALUE", [&] { return RegDeleteValueW(readOnly, u"v"); },
       ERROR_ACCESS_DENIED},
      {"remove a missing value", [&] { return RegDeleteValueW(b, u"missing"); },
       ERROR_FILE_NOT_FOUND},
      {"remove a value of a deleted key", [&] { return RegDeleteValueW(gone, u"v"); },
       ERROR_KEY_DELETED},
      {"read a value, any letter case", [&] { return QueryStatus(readOnly, u"V"); }, 0},
      {"read a missing value", [&] { return QueryStatus(readOnly, u"missing"); },
       ERROR_FILE_NOT_FOUND},
      {"read a value without KEY_QUERY_VALUE", [&] { return QueryStatus(writeOnly, u"v"); },
       ERROR_ACCESS_DENIED},
      {"read a value into too small a buffer",
       [&] {
         // Two bytes cannot hold the four of the DWORD "v".
         BYTE data[2];
         DWORD size = sizeof data;
         return RegQueryValueExW(b, u"v", nullptr, nullptr, data, &size);
       },
       ERROR_MORE_DATA},
  };
  for (const auto& c : cases) EXPECT_EQ(c.call(), c.expected) << c.situation;
}

// Four calls fail for different reasons: missing rights, a bad name, an unknown handle and a key
// with sub-keys. Afterwards a still has one sub-key and "v" its first value.
TEST_F(RegistryApiTest, FailedCallsChangeNothing) {
  const HKEY unknown = reinterpret_cast<HKEY>(std::uintptr_t{0x4242});
  EXPECT_NE(CreateKey(readOnly, u"new\\deeper"), 0);
  EXPECT_NE(CreateKey(a, u"fine\\tab\there"), 0);  // checked before the first key is made
  EXPECT_NE(SetDword(unknown, u"v", 2), 0);
  EXPECT_NE(RegDeleteKeyW(HKEY_CURRENT_USER, u"a"), 0);
  DWORD subKeys = 0;
  RegQueryInfoKeyW(a, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr, nullptr,
                   nullptr, nullptr, nullptr);
  EXPECT_EQ(subKeys, 1u);
  DWORD value = 0;
  DWORD size = sizeof value;
  ASSERT_EQ(RegQueryValueExW(b, u"v", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
            ERROR_SUCCESS);
  // Still the 1 from SetUp, not the 2 of the refused call.
  EXPECT_EQ(value, 1u);
}

// By plain unit values "GAMMA" would come before "beta", as capitals are lower; without regard to
// case it comes after "Delta". "Alpha" precedes "alphabet" because it is the shorter of two names
// that start alike.
TEST_F(RegistryApiTest, NamesKeepTheirCaseAndEnumerateInCaseInsensitiveOrder) {
  for (LPCWSTR name : {u"beta", u"Alpha", u"GAMMA", u"alphabet", u"\u00e9t\u00e9", u"Delta"}) {
    RegCloseKey(Create(HKEY_CLASSES_ROOT, name));
  }
  RegCloseKey(Create(HKEY_CLASSES_ROOT, u"ALPHA"));  // the same key: its case stays
  std::vector<std::u16string> names;
  WCHAR name[256];
  for (DWORD index = 0;; ++index) {
    // Holds the room before the call and the name's length after it, so it is set anew on each
    // turn. Without that, a short name would leave too little room for a longer one.
    DWORD length = 256;
    if (RegEnumKeyExW(HKEY_CLASSES_ROOT, index, name, &length, nullptr, nullptr, nullptr,
                      nullptr) != ERROR_SUCCESS) {
      break;
    }
    EXPECT_EQ(length, std::char_traits<char16_t>::length(name));
    names.emplace_back(name);
  }
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Alpha", u"alphabet", u"beta", u"Delta", u"GAMMA",
                                                u"\u00e9t\u00e9"}));
}

TEST_F(RegistryApiTest, EmptyOrNullSubKeyOpensTheKeyItself) {
  HKEY again = Open(b, u"", KEY_READ);
  // An ordinary key gets a second handle of its own, which is closed separately. A root gives back
  // its predefined handle, so the last two lines here open nothing that needs closing.
  EXPECT_NE(again, b);
  EXPECT_EQ(QueryStatus(again, u"v"), 0);
  EXPECT_EQ(RegCloseKey(again), 0);
  EXPECT_EQ(QueryStatus(b, u"v"), 0) << "the first handle stays open";
  EXPECT_EQ(Open(HKEY_CLASSES_ROOT, nullptr, KEY_READ), HKEY_CLASSES_ROOT);
  EXPECT_EQ(Open(HKEY_CLASSES_ROOT, u"", KEY_READ), HKEY_CLASSES_ROOT);
}

TEST_F(RegistryApiTest, EachRootIsItsOwnTree) {
  EXPECT_EQ(OpenStatus(HKEY_CURRENT_USER, u"a"), 0);
  // The key a was made under HKEY_CURRENT_USER, so the same path must be missing below the other
  // roots.
  for (HKEY root : {HKEY_CLASSES_ROOT, HKEY_LOCAL_MACHINE, HKEY_USERS, HKEY_PERFORMANCE_DATA,
                    HKEY_CURRENT_CONFIG, HKEY_DYN_DATA}) {
    EXPECT_EQ(OpenStatus(root, u"a"), ERROR_FILE_NOT_FOUND);
  }
}

TEST_F(RegistryApiTest, CreateMakesEveryMissingLevelOfAPath) {
  // Starts at 0 so that the value compared below must come from the call.
  DWORD disposition = 0;
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(a, u"x\\y\\z", 0, nullptr, 0, kReadWrite, nullptr, &key, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  RegCloseKey(key);
  // The full path in other letter case shows that the new levels hang below a and are found
  // whatever their case.
  EXPECT_EQ(OpenStatus(HKEY_CURRENT_USER, u"A\\X\\Y\\Z"), 0);
}

// Malformed separators and overlong names are refused even where a missing key would otherwise end
// the search first. A control character differs: opening just finds no such key, while creating
// refuses the name.
TEST_F(RegistryApiTest, PathsAreCheckedWholeBeforeAnyKeyIsFoundOrMade) {
  constexpr LONG kBadPath = 161;  // ERROR_BAD_PATHNAME
  const std::u16string longName(256, u'n');
  // The long name sits in the middle, below a key that exists; in longLast it comes after one that
  // does not. Both strings must outlive the table, which keeps pointers into them.
  const std::u16string longInside = u"b\\" + longName + u"\\c";
  const std::u16string longLast = u"new\\" + longName;
  const struct {
    const char16_t* path;
    LONG openStatus;
    LONG createStatus;
  } cases[] = {
      {u"b", 0, 0},
      {u"b\\", 0, 0},  // a trailing backslash
      {u"\\b", kBadPath, kBadPath},
      {u"b\\\\c", kBadPath, kBadPath},
      {u"missing\\\\c", kBadPath, kBadPath},
      {longInside.c_str(), ERROR_INVALID_PARAMETER, ERROR_INVALID_PARAMETER},
      {longLast.c_str(), ERROR_INVALID_PARAMETER, ERROR_INVALID_PARAMETER},
      {u"new\\tab\there", ERROR_FILE_NOT_FOUND, ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OpenStatus(a, c.path), c.openStatus) << "open " << static_cast<int>(c.path[0]);
    EXPECT_EQ(CreateKey(a, c.path), c.createStatus) << "create " << static_cast<int>(c.path[0]);
  }
  DWORD subKeys = 0;
  ASSERT_EQ(RegQueryInfoKeyW(a, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  // The paths that succeeded name b itself, so b is still the one sub-key; "new" in particular was
  // not made before its bad second level was noticed.
  EXPECT_EQ(subKeys, 1u) << "a refused path makes no key";

  // One trailing backslash is accepted when creating too, and adds no level: the path ends at y.
  EXPECT_EQ(CreateKey(a, u"x\\y\\"), 0);
  EXPECT_EQ(OpenStatus(a, u"X\\Y"), 0);
}

// Names are read many units at a time where memory allows it: a path at the
// end of a page, before one that cannot be read, gets the same statuses, and
// nothing past its end is read.
TEST_F(RegistryApiTest, APathGetsTheSameStatusesWhereverItLiesInMemory) {
  const GuardedPage page;
  ASSERT_TRUE(page.Ready());
  // A separator, a control character, the two halves of a surrogate pair, each on its own, and an
  // ordinary letter beyond ASCII. Each is tried at every position, as a fast scan may treat
  // positions differently.
  const char16_t odd[] = {u'\\', u'\t', 0xD83E, 0xDC00, u'\u00E4'};
  for (std::size_t length = 1; length <= 20; ++length) {
    // When oddAt equals length no unit is replaced, which tests the path of plain letters.
    for (std::size_t oddAt = 0; oddAt <= length; ++oddAt) {
      for (const char16_t unit : odd) {
        std::u16string path(length, u'k');
        if (oddAt < length) path[oddAt] = unit;
        SCOPED_TRACE(::testing::Message() << length << " " << oddAt << " " << int{unit});
        // Creating comes first so that both statuses are stable. Were the path opened first, a
        // good one would give ERROR_FILE_NOT_FOUND here but 0 in the loop below, where the key
        // exists.
        const LONG createStatus = CreateKey(a, path.c_str());
        const LONG openStatus = OpenStatus(a, path.c_str());
        for (std::size_t back = 0; back < 10; ++back) {
          const char16_t* placed = page.Place(path, back);
          // Assertions that stop at the first failure, since the loops reach 11,500 placements and
          // would repeat the same message for many of them.
          ASSERT_EQ(OpenStatus(a, placed), openStatus);
          ASSERT_EQ(CreateKey(a, placed), createStatus);
        }
      }
    }
  }
}

TEST_F(RegistryApiTest, CallsFromSeveralThreadsAtOnceLoseNothing) {
  constexpr int kThreads = 6;
  constexpr int kKeys = 300;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop goes on changing it while the thread runs.
    threads.emplace_back([this, t] {
      for (int i = 0; i < kKeys; ++i) {
        std::u16string name = u"t";
        // Writes the number's digits last to first: t = 1 and i = 23 give 1023 and the name
        // "t3201". As i stays below 1000, no two threads share a name. The test on the name's size
        // lets the number 0 still write one digit, giving "t0".
        for (int digits = t * 1000 + i; digits != 0 || name.size() == 1; digits /= 10) {
          name += static_cast<char16_t>(u'0' + digits % 10);
        }
        HKEY key = nullptr;
        // An assertion here returns from this thread's function only, so the other threads go on.
        ASSERT_EQ(OpenStatus(a, name.c_str()), ERROR_FILE_NOT_FOUND);
        ASSERT_EQ(CreateKey(a, name.c_str(), &key), ERROR_SUCCESS);
        ASSERT_EQ(SetDword(key, u"n", static_cast<DWORD>(i)), ERROR_SUCCESS);
        ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
      }
    });
  }
  // The counts below hold only once every thread has finished.
  for (std::thread& thread : threads) thread.join();
  DWORD subKeys = 0;
  ASSERT_EQ(RegQueryInfoKeyW(a, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  // The key b and 6 times 300 new ones: 1801.
  EXPECT_EQ(subKeys, 1u + kThreads * kKeys);
  // The handle of the deleted key "gone" counts as well until it is closed.
  EXPECT_EQ(hooks::OpenHandleCount(), 5u) << "the fixture's own handles only";
}

TEST_F(RegistryApiTest, QueryInfoGivesTheCountsAndTheLongestNamesAndData) {
  ASSERT_EQ(CreateKey(a, u"longer"), 0);
  // 12 letters and the terminator make 13 units, so sizeof text is 26 bytes, more than the 4 of
  // "v".
  const char16_t text[] = u"twelve bytes";
  ASSERT_EQ(
      RegSetValueExW(b, u"named", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text), 0);
  DWORD subKeys = 0, longestSubKey = 0, values = 0, longestName = 0, largestData = 0;
  // Each call writes into the same variables, so the results for a must be checked before b is
  // queried.
  const auto queryAll = [&](HKEY key) {
    return RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, &longestSubKey, nullptr,
                            &values, &longestName, &largestData, nullptr, nullptr);
  };
  ASSERT_EQ(queryAll(a), 0);
  EXPECT_EQ(subKeys, 2u);
  // The length of "longer", counted in units without a terminator.
  EXPECT_EQ(longestSubKey, 6u);
  EXPECT_EQ(values, 0u);
  EXPECT_EQ(longestName, 0u);
  EXPECT_EQ(largestData, 0u);
  ASSERT_EQ(queryAll(b), 0);
  EXPECT_EQ(subKeys, 0u);
  EXPECT_EQ(values, 2u);
  EXPECT_EQ(longestName, 5u);
  EXPECT_EQ(largestData, sizeof text);
  // Cleared so that the 26 left from the call above cannot pass for a new answer. With the other
  // outputs null, the size must be worked out even when nothing else is asked for.
  largestData = 0;
  ASSERT_EQ(RegQueryInfoKeyW(b, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, &largestData, nullptr, nullptr),
            0);
  EXPECT_EQ(largestData, sizeof text) << "asked alone";
}

TEST_F(RegistryApiTest, ADeletedKeysHandleStillCloses) {
  HKEY doomed = Create(a, u"doomed");
  // Two handles to one key: deleting it ends neither, and each is closed on its own.
  HKEY second = Open(a, u"doomed", KEY_READ);
  ASSERT_EQ(RegDeleteKeyW(a, u"doomed"), ERROR_SUCCESS);
  // The handle has the right to set values, so the deletion is the reason for the failure.
  EXPECT_EQ(SetDword(doomed, u"late", 1), ERROR_KEY_DELETED);
  EXPECT_EQ(RegCloseKey(doomed), 0);
  EXPECT_EQ(RegCloseKey(second), 0);
  EXPECT_EQ(CreateKey(a, u"doomed"), 0) << "a new key of the same name is a new key";
}

// A reset deletes the keys but does not close their handles. These report ERROR_KEY_DELETED, even
// after the store is chosen again, and still have to be closed for the count in TearDown to reach
// 0.
TEST_F(RegistryApiTest, HandlesOpenAcrossAResetSeeTheirKeysDeleted) {
  HKEY deep = Create(b, u"c\\d");
  hooks::ResetStore();
  EXPECT_EQ(SetDword(deep, u"late", 1), ERROR_KEY_DELETED);
  EXPECT_EQ(SetDword(b, u"late", 1), ERROR_KEY_DELETED);
  EXPECT_EQ(OpenStatus(HKEY_CURRENT_USER, u"a"), ERROR_FILE_NOT_FOUND);
  hooks::UseInMemoryStore();
  EXPECT_EQ(QueryStatus(readOnly, u"v"), ERROR_KEY_DELETED);
  EXPECT_EQ(RegCloseKey(deep), 0);
}

TEST_F(RegistryApiTest, ValuesReadBackWithTheirTypeAndSize) {
  const BYTE data[] = {1, 2, 3};
  ASSERT_EQ(RegSetValueExW(b, u"bytes", 0, REG_BINARY, data, 3), 0);
  DWORD type = 0;
  DWORD size = 0;
  // Without a data buffer the call succeeds and gives the type and size, instead of failing for
  // lack of room.
  EXPECT_EQ(RegQueryValueExW(b, u"BYTES", nullptr, &type, nullptr, &size), 0);
  EXPECT_EQ(type, REG_BINARY);
  EXPECT_EQ(size, 3u);
  WCHAR name[8];
  DWORD nameLength = 8;
  BYTE read[8];
  size = sizeof read;
  // Index 1 because values are listed in the order they were set: "v" from SetUp keeps index 0,
  // though "bytes" would sort before it.
  EXPECT_EQ(RegEnumValueW(b, 1, name, &nameLength, nullptr, &type, read, &size), 0);
  EXPECT_EQ(std::u16string(name), u"bytes");
  EXPECT_EQ(size, 3u);
  // The call above replaced the room with the name's length, so the full room is given again.
  nameLength = 8;
  EXPECT_EQ(RegEnumValueW(b, 2, name, &nameLength, nullptr, &type, read, &size),
            ERROR_NO_MORE_ITEMS);

  // A name fits only with room for its NUL: a buffer of exactly its length is
  // too small, and is left as it was, and so is the data's.
  std::fill(std::begin(name), std::end(name), u'z');
  // A fill that is not in the value's bytes 1, 2, 3, so that a partial write would lower the count
  // of 8 below.
  std::fill(std::begin(read), std::end(read), BYTE{0xEE});
  nameLength = 5;
  size = sizeof read;
  EXPECT_EQ(RegEnumValueW(b, 1, name, &nameLength, nullptr, &type, read, &size), ERROR_MORE_DATA);
  EXPECT_EQ(std::u16string(name, 8), u"zzzzzzzz");
  EXPECT_EQ(std::count(std::begin(read), std::end(read), BYTE{0xEE}), 8);
  // Five letters and the NUL: the smallest room that works.
  nameLength = 6;
  EXPECT_EQ(RegEnumValueW(b, 1, name, &nameLength, nullptr, &type, read, &size), 0);
  EXPECT_EQ(std::u16string(name, 6), std::u16string(u"bytes\0", 6));
}

// The depth is checked for the whole path before its first key is made: two
// levels below a key 511 deep would end at 513.
TEST_F(RegistryApiTest, APathThatWouldEndTooDeepMakesNothing) {
  HKEY deep = Create(HKEY_LOCAL_MACHINE, Path(511).c_str());
  EXPECT_EQ(CreateKey(deep, u"x"), 0) << "the 512th level";
  // y would be level 512 and allowed by itself, but z would be the 513th. The next line shows that
  // y was not made on the way.
  EXPECT_EQ(CreateKey(deep, u"y\\z"), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(OpenStatus(deep, u"y"), ERROR_FILE_NOT_FOUND);
  // x exists since the first call here, and the depth of the whole path still decides.
  EXPECT_EQ(CreateKey(deep, u"x\\z"), ERROR_INVALID_PARAMETER) << "a first level that is there";
  RegCloseKey(deep);
}

TEST_F(RegistryApiTest, TheDeleteEntryPointIsFoundByName) {
  const HMODULE library = GetModuleHandleW(u"ADVAPI32.DLL");
  ASSERT_NE(library, nullptr);
  // The lookup returns a general function pointer, which is cast to the real type before the
  // addresses are compared.
  EXPECT_EQ(reinterpret_cast<RegDeleteKeyExWFunction>(GetProcAddress(library, "RegDeleteKeyExW")),
            &RegDeleteKeyExW);
  EXPECT_EQ(GetProcAddress(library, "RegDeleteKeyExA"), nullptr);
  EXPECT_EQ(GetModuleHandleW(u"other.dll"), nullptr);
  // The switch outlives this test, so it is turned back below. The check between uses EXPECT_EQ,
  // which goes on after a failure and so cannot skip that.
  hooks::HideRegDeleteKeyEx(true);
  EXPECT_EQ(GetProcAddress(library, "RegDeleteKeyExW"), nullptr);
  hooks::HideRegDeleteKeyEx(false);
}

}  // namespace
