/*
 * Exercises RegistryOverlay, which answers registry calls from the store beneath and keeps changes
 * to itself. Each case seeds the store, works through overlay handles, and then checks statuses,
 * read-back values or the list from TakeChanges, which compares the end state with what was first
 * read. The fixture's helpers wrap the long registry calls and expect success, so calls meant to
 * fail are written out in the cases. Handles have to be closed before a case ends, since TearDown
 * counts the open ones.
 */
#include "registry/overlay/registry_overlay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/registry_dump.h"
#include "support/registry_keys.h"
#include "support/store_test.h"

namespace {

using namespace platform;

// The overlay over the in-memory store, which each case seeds through the
// platform's own registry functions and reads back through them afterwards.
class RegistryOverlayTest : public StoreTest {
 protected:
  // The count is taken before the base class tears the store down. Handles to deleted keys count
  // as well, so a case has to close those too.
  void TearDown() override {
    EXPECT_EQ(overlay.OpenHandleCount(), 0u) << "an overlay handle was left open";
    StoreTest::TearDown();
  }

  // The caller closes the handle. A failed open is reported with the path, narrowed to char for
  // the message, and the case goes on with whatever handle was left, null by default.
  HKEY Open(LPCWSTR path, REGSAM access = kReadWrite) {
    HKEY key = nullptr;
    EXPECT_EQ(overlay.RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, access, &key), ERROR_SUCCESS)
        << std::string(path, path + std::char_traits<char16_t>::length(path));
    return key;
  }
  // Missing keys along the path are made too: app\a\sub gives both a and sub when neither is
  // there.
  HKEY Create(LPCWSTR path) {
    HKEY key = nullptr;
    EXPECT_EQ(overlay.RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, kReadWrite, nullptr,
                                      &key, nullptr),
              ERROR_SUCCESS);
    return key;
  }
  // The size is in bytes and includes the NUL: u"new" is three units and is passed as (3 + 1) * 2
  // = 8 bytes. A null name sets the key's default value.
  void SetString(HKEY key, LPCWSTR name, const std::u16string& text) {
    EXPECT_EQ(
        overlay.RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                               static_cast<DWORD>((text.size() + 1) * 2)),
        ERROR_SUCCESS);
  }
  // Counts direct subkeys: with app\a and app\b\deep, app has 2.
  DWORD SubKeyCount(HKEY key) {
    DWORD count = 0;
    EXPECT_EQ(overlay.RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &count, nullptr, nullptr,
                                       nullptr, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    return count;
  }
  // The buffer holds the longest key name, 255 units, and its NUL. The length goes in as the room
  // and comes back as the name's length, so it is set anew for each index. Any failure ends the
  // list, not just the end of the keys.
  std::vector<std::u16string> SubKeyNames(HKEY key) {
    std::vector<std::u16string> names;
    WCHAR name[256];
    for (DWORD index = 0;; ++index) {
      DWORD length = 256;
      if (overlay.RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
          ERROR_SUCCESS) {
        return names;
      }
      names.emplace_back(name, length);
    }
  }
  // Each change as "MARK KEY" or "MARK KEY|NAME".
  std::vector<std::string> TakeChanges() {
    std::vector<std::string> lines;
    // This takes the changes out of the overlay, so a second call reports just what has changed
    // since.
    for (const KeyChange& change : overlay.TakeChanges()) {
      // The kind serves as an index into the marks, which relies on created, changed and removed
      // having the values 0, 1 and 2 in that order.
      std::string line(1, "+~-"[static_cast<int>(change.kind)]);
      line += ' ';
      // Units are cut to one byte each, so paths and names in these cases have to stay within
      // ASCII.
      for (const char16_t unit : change.keyPath) line += static_cast<char>(unit);
      if (change.isValue) {
        line += '|';
        for (const char16_t unit : change.valueName) line += static_cast<char>(unit);
      }
      lines.push_back(line);
    }
    return lines;
  }

  RegistryOverlay overlay;
};

// Follows one session from first read to the list of changes, with the store's own dump as proof
// that nothing reached it.
TEST_F(RegistryOverlayTest, ReadsTheRegistryOnceAndNeverWritesIt) {
  SeedString(HKEY_CURRENT_USER, u"app\\a", u"", u"first");
  SeedKey(HKEY_CURRENT_USER, u"app\\b\\deep");

  // The counting and listing below make the overlay read app's subkeys, so d, seeded after them,
  // must not turn up in the later listing.
  const HKEY app = Open(u"app");
  EXPECT_EQ(SubKeyCount(app), 2u);
  EXPECT_EQ(SubKeyNames(app), (std::vector<std::u16string>{u"a", u"b"}));
  // Read once: what the store gains from now on stays unseen.
  SeedKey(HKEY_CURRENT_USER, u"app\\d");
  // Taken after d was seeded, so the comparison at the end covers the overlay's work alone.
  const std::string stored = RegistryDump();

  const HKEY created = Create(u"app\\c");
  SetString(created, nullptr, u"new");
  // Names match without regard to case: A opens the stored a, and the change is listed under the
  // stored spelling.
  const HKEY a = Open(u"app\\A");
  SetString(a, nullptr, u"second");
  DWORD values = 0;
  EXPECT_EQ(overlay.RegQueryInfoKeyW(a, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     &values, nullptr, nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  // The default value was replaced, not added beside the old one, so the count stays at one.
  EXPECT_EQ(values, 1u);
  EXPECT_EQ(overlay.RegDeleteKeyW(app, u"b\\deep"), ERROR_SUCCESS);
  EXPECT_EQ(SubKeyNames(app), (std::vector<std::u16string>{u"a", u"b", u"c"}));
  for (const HKEY key : {app, created, a}) EXPECT_EQ(overlay.RegCloseKey(key), ERROR_SUCCESS);

  // An empty name after the bar is the default value. The new key c gives two lines, one for
  // itself and one for its value; b is absent because losing a subkey is no change of b itself.
  EXPECT_EQ(TakeChanges(), (std::vector<std::string>{
                               "~ HKEY_CURRENT_USER\\app\\a|",
                               "- HKEY_CURRENT_USER\\app\\b\\deep",
                               "+ HKEY_CURRENT_USER\\app\\c",
                               "+ HKEY_CURRENT_USER\\app\\c|",
                           }));
  EXPECT_EQ(RegistryDump(), stored);
}

// Collects the error status of each misuse in one table. The calls run while the table is being
// built, in the order written, so the handles and the deletion they depend on come first.
TEST_F(RegistryOverlayTest, StatusesAreTheRegistrys) {
  SeedKey(HKEY_CURRENT_USER, u"app\\child");
  const HKEY readOnly = Open(u"app", KEY_READ);
  // Opening with no rights succeeds; the refusal comes when the handle is used.
  const HKEY noRights = Open(u"app", 0);
  const HKEY writable = Open(u"app");
  const HKEY doomed = Open(u"app\\child");
  // The key goes while doomed is still open on it. It was app's one subkey, so enumerating index 0
  // further down is already past the last.
  EXPECT_EQ(overlay.RegDeleteKeyW(HKEY_CURRENT_USER, u"app\\child"), ERROR_SUCCESS);
  const BYTE byte = 1;
  HKEY opened = nullptr;
  WCHAR name[2];
  DWORD length = 2;
  // The two names straddle the limit: 256 units are refused as a bad parameter, while 255 are
  // accepted and merely not found.
  const std::u16string longName(256, u'x');
  const std::u16string longestName(255, u'x');
  const struct {
    const char* what;
    LONG status;
    LONG expected;
  } cases[] = {
      {"null handle", overlay.RegOpenKeyExW(nullptr, u"app", 0, KEY_READ, &opened),
       ERROR_INVALID_HANDLE},
      {"unknown handle", overlay.RegCloseKey(reinterpret_cast<HKEY>(0x1234)), ERROR_INVALID_HANDLE},
      {"missing key", overlay.RegOpenKeyExW(HKEY_CURRENT_USER, u"nothing", 0, KEY_READ, &opened),
       ERROR_FILE_NOT_FOUND},
      {"missing key, a trailing backslash",
       overlay.RegOpenKeyExW(HKEY_CURRENT_USER, u"nothing\\", 0, KEY_READ, &opened),
       ERROR_FILE_NOT_FOUND},
      {"doubled backslash",
       overlay.RegOpenKeyExW(HKEY_CURRENT_USER, u"app\\\\child", 0, KEY_READ, &opened), 161},
      {"name over 255 units",
       overlay.RegOpenKeyExW(HKEY_CURRENT_USER, longName.c_str(), 0, KEY_READ, &opened),
       ERROR_INVALID_PARAMETER},
      {"name of 255 units",
       overlay.RegOpenKeyExW(HKEY_CURRENT_USER, longestName.c_str(), 0, KEY_READ, &opened),
       ERROR_FILE_NOT_FOUND},
      {"delete a value through a read handle", overlay.RegDeleteValueW(readOnly, u"v"),
       ERROR_ACCESS_DENIED},
      {"write through a read handle",
       overlay.RegSetValueExW(readOnly, u"v", 0, REG_BINARY, &byte, 1), ERROR_ACCESS_DENIED},
      {"create below a read handle",
       overlay.RegCreateKeyExW(readOnly, u"new", 0, nullptr, 0, kReadWrite, nullptr, &opened,
                               nullptr),
       ERROR_ACCESS_DENIED},
      {"enumerate without the right",
       overlay.RegEnumKeyExW(noRights, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
       ERROR_ACCESS_DENIED},
      {"count without the right",
       overlay.RegQueryInfoKeyW(noRights, nullptr, nullptr, nullptr, &length, nullptr, nullptr,
                                nullptr, nullptr, nullptr, nullptr, nullptr),
       ERROR_ACCESS_DENIED},
      {"use of a deleted key", overlay.RegSetValueExW(doomed, u"v", 0, REG_BINARY, &byte, 1),
       ERROR_KEY_DELETED},
      {"missing value", overlay.RegDeleteValueW(writable, u"v"), ERROR_FILE_NOT_FOUND},
      {"enumerating past the last",
       overlay.RegEnumKeyExW(readOnly, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
       ERROR_NO_MORE_ITEMS},
      {"a root", overlay.RegDeleteKeyW(HKEY_CURRENT_USER, u""), ERROR_ACCESS_DENIED},
      {"a bad view", overlay.RegDeleteKeyExW(HKEY_CURRENT_USER, u"app", 0x400, 0),
       ERROR_INVALID_PARAMETER},
      {"a key name that the store beneath cannot hold",
       overlay.RegCreateKeyExW(writable, u"line\nbreak", 0, nullptr, 0, kReadWrite, nullptr,
                               &opened, nullptr),
       ERROR_INVALID_PARAMETER},
      {"a value name that the store beneath cannot hold",
       overlay.RegSetValueExW(writable, u"line\nbreak", 0, REG_BINARY, &byte, 1),
       ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) EXPECT_EQ(c.status, c.expected) << c.what;
  // No failed open or create may leave a handle behind, for nobody would close it.
  EXPECT_EQ(opened, nullptr);
  EXPECT_EQ(overlay.RegCloseKey(doomed), ERROR_SUCCESS) << "a deleted key's handle still closes";
  for (const HKEY key : {readOnly, noRights, writable}) overlay.RegCloseKey(key);
}

// The seeded name has 11 units, so it needs a buffer of 12.
TEST_F(RegistryOverlayTest, AKeyWithSubKeysAndANameTooLongForTheBufferAreRefused) {
  SeedKey(HKEY_CURRENT_USER, u"app\\longer-name");
  const HKEY app = Open(u"app");
  WCHAR name[4];
  DWORD length = 4;
  EXPECT_EQ(overlay.RegEnumKeyExW(app, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
            ERROR_MORE_DATA);
  // The name fits only with room for its NUL.
  WCHAR fitting[12];
  length = 11;
  EXPECT_EQ(overlay.RegEnumKeyExW(app, 0, fitting, &length, nullptr, nullptr, nullptr, nullptr),
            ERROR_MORE_DATA);
  length = 12;
  EXPECT_EQ(overlay.RegEnumKeyExW(app, 0, fitting, &length, nullptr, nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  // On success the length comes back without the NUL: 12 went in, 11 comes out.
  EXPECT_EQ(length, 11u);
  // app still has its subkey, and a key has to be empty before it can be deleted.
  EXPECT_EQ(overlay.RegDeleteKeyW(HKEY_CURRENT_USER, u"app"), ERROR_ACCESS_DENIED);
  overlay.RegCloseKey(app);
}

// The calls are made out of order on purpose, so the expected order can come from the overlay's
// sorting alone.
TEST_F(RegistryOverlayTest, ChangesComeInKeyOrderOnceEach) {
  SeedString(HKEY_CURRENT_USER, u"app\\b", u"kept", u"same");
  SeedString(HKEY_CURRENT_USER, u"app\\b", u"changed", u"old");
  SeedString(HKEY_CURRENT_USER, u"app\\b", u"gone", u"old");
  SeedKey(HKEY_CURRENT_USER, u"app\\d\\below");

  // Sorting ignores case: by plain character codes C would stand before a, but it is listed
  // between b and d.
  const HKEY c = Create(u"app\\C");
  SetString(c, u"v", u"new");
  const HKEY b = Open(u"app\\b");
  SetString(b, u"changed", u"new");
  // Writing the value it already holds leaves no line in the list.
  SetString(b, u"kept", u"same");
  EXPECT_EQ(overlay.RegDeleteValueW(b, u"gone"), ERROR_SUCCESS);
  const HKEY a = Create(u"app\\a\\sub");
  // The lower key has to be deleted first, yet the list names the upper one first, as its path
  // sorts earlier.
  EXPECT_EQ(overlay.RegDeleteKeyW(HKEY_CURRENT_USER, u"app\\d\\below"), ERROR_SUCCESS);
  EXPECT_EQ(overlay.RegDeleteKeyW(HKEY_CURRENT_USER, u"app\\d"), ERROR_SUCCESS);
  for (const HKEY key : {a, b, c}) overlay.RegCloseKey(key);

  EXPECT_EQ(TakeChanges(), (std::vector<std::string>{
                               "+ HKEY_CURRENT_USER\\app\\a",
                               "+ HKEY_CURRENT_USER\\app\\a\\sub",
                               "~ HKEY_CURRENT_USER\\app\\b|changed",
                               "- HKEY_CURRENT_USER\\app\\b|gone",
                               "+ HKEY_CURRENT_USER\\app\\C",
                               "+ HKEY_CURRENT_USER\\app\\C|v",
                               "- HKEY_CURRENT_USER\\app\\d",
                               "- HKEY_CURRENT_USER\\app\\d\\below",
                           }));
  EXPECT_TRUE(TakeChanges().empty()) << "each change is handed out once";
}

// Values read as the registry functions read them: what the registry holds
// until the overlay changes it, then what the overlay holds.
TEST_F(RegistryOverlayTest, ValuesReadBackThroughTheOverlay) {
  SeedString(HKEY_CURRENT_USER, u"app", u"first", u"one");
  SeedString(HKEY_CURRENT_USER, u"app", u"second", u"two");
  const HKEY app = Open(u"app");
  // The text of a string value, or nothing when the call fails.
  const auto query = [&](LPCWSTR name) {
    char16_t text[8] = {};
    DWORD type = 0;
    DWORD size = sizeof text;
    const LONG status =
        overlay.RegQueryValueExW(app, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
    return status == ERROR_SUCCESS && type == REG_SZ ? std::u16string(text) : std::u16string();
  };
  EXPECT_EQ(query(u"SECOND"), u"two");
  SetString(app, u"second", u"2");
  EXPECT_EQ(query(u"second"), u"2");
  EXPECT_EQ(overlay.RegDeleteValueW(app, u"first"), ERROR_SUCCESS);
  // With no buffer, type or size asked for, the call just tells whether the value exists.
  EXPECT_EQ(overlay.RegQueryValueExW(app, u"first", nullptr, nullptr, nullptr, nullptr),
            ERROR_FILE_NOT_FOUND);

  WCHAR name[8];
  DWORD nameLength = 8;
  BYTE data[8];
  DWORD size = sizeof data;
  // With first deleted, second moves up to index 0, so indexes count the values that remain.
  EXPECT_EQ(overlay.RegEnumValueW(app, 0, name, &nameLength, nullptr, nullptr, data, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name, nameLength), u"second");
  // The text is now "2", one unit and its NUL, hence 4 bytes.
  EXPECT_EQ(size, 4u);
  // second has six units, so room for six lacks the NUL and is refused. The length is set again
  // before the next call because it is both input and output.
  nameLength = 6;
  EXPECT_EQ(overlay.RegEnumValueW(app, 0, name, &nameLength, nullptr, nullptr, nullptr, nullptr),
            ERROR_MORE_DATA);
  nameLength = 8;
  EXPECT_EQ(overlay.RegEnumValueW(app, 1, name, &nameLength, nullptr, nullptr, nullptr, nullptr),
            ERROR_NO_MORE_ITEMS);
  overlay.RegCloseKey(app);
}

// A key the registry refuses to read fails the call that reaches it, and is
// read whole by a later call once it may be.
TEST_F(RegistryOverlayTest, AKeyThatCannotBeReadIsReadByALaterCall) {
  SeedString(HKEY_CURRENT_USER, u"app\\locked", u"v", u"kept");
  SeedKey(HKEY_CURRENT_USER, u"app\\locked\\inner");
  HKEY key = nullptr;
  // The refusal is set before the overlay has touched the key, so the open has to go to the store
  // and meets it there.
  platform::registry_testing::SetKeyRefusal(HKEY_CURRENT_USER, u"app\\locked",
                                            platform::registry_testing::Refusal::kRead);
  EXPECT_EQ(overlay.RegOpenKeyExW(HKEY_CURRENT_USER, u"app\\locked", 0, KEY_READ, &key),
            ERROR_ACCESS_DENIED);
  platform::registry_testing::SetKeyRefusal(HKEY_CURRENT_USER, u"app\\locked",
                                            platform::registry_testing::Refusal::kNone);
  // The failed read must not be remembered as an empty or missing key: inner and the value v both
  // have to appear now.
  key = Open(u"app\\locked");
  EXPECT_EQ(SubKeyNames(key), std::vector<std::u16string>{u"inner"});
  DWORD values = 0;
  EXPECT_EQ(overlay.RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     &values, nullptr, nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(values, 1u);
  overlay.RegCloseKey(key);
  // Reading alone, even after a failed attempt, records no change.
  EXPECT_TRUE(TakeChanges().empty());
}

// Created along a path that is there, a key is the one the registry holds.
TEST_F(RegistryOverlayTest, CreatingAKeyThatIsThereOpensItAsItIs) {
  SeedString(HKEY_CURRENT_USER, u"app\\k", u"v", u"old");
  SeedString(HKEY_CURRENT_USER, u"app\\k", u"w", u"kept");
  HKEY key = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(overlay.RegCreateKeyExW(HKEY_CURRENT_USER, u"app\\k", 0, nullptr, 0, kReadWrite,
                                    nullptr, &key, &disposition),
            ERROR_SUCCESS);
  // The disposition tells an opened key from a created one, which the status does not.
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
  SetString(key, u"v", u"new");
  overlay.RegCloseKey(key);
  // Neither the key nor w is listed: creating a key that exists must not clear its values or count
  // it as new.
  EXPECT_EQ(TakeChanges(), (std::vector<std::string>{"~ HKEY_CURRENT_USER\\app\\k|v"}));
}

// The same bytes under another type are another value.
TEST_F(RegistryOverlayTest, AChangeOfTypeAloneIsAChange) {
  SeedString(HKEY_CURRENT_USER, u"app", u"path", u"%A%");
  const HKEY app = Open(u"app");
  const std::u16string text = u"%A%";
  ASSERT_EQ(overlay.RegSetValueExW(app, u"path", 0, REG_EXPAND_SZ,
                                   reinterpret_cast<const BYTE*>(text.c_str()),
                                   static_cast<DWORD>((text.size() + 1) * 2)),
            ERROR_SUCCESS);
  overlay.RegCloseKey(app);
  // Calls the overlay directly, since the fixture's TakeChanges drops types and data.
  const std::vector<KeyChange> changes = overlay.TakeChanges();
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].kind, ChangeKind::kChanged);
  EXPECT_EQ(changes[0].type, static_cast<DWORD>(REG_EXPAND_SZ));
  EXPECT_EQ(changes[0].previousType, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(changes[0].previousData, changes[0].data);
}

// As deep as a key may be below its root, and a level deeper is refused with nothing made.
TEST_F(RegistryOverlayTest, KeysAreAtMostAsDeepAsTheRegistryAllows) {
  // The path starts one level deep and the loop adds a level for each step below kMaxKeyDepth, so
  // it ends exactly at the limit.
  std::u16string deepest = u"k";
  for (unsigned level = 1; level < platform::registry_model::kMaxKeyDepth; ++level) {
    deepest += u"\\k";
  }
  HKEY key = nullptr;
  ASSERT_EQ(overlay.RegCreateKeyExW(HKEY_CURRENT_USER, deepest.c_str(), 0, nullptr, 0,
                                    kReadWrite, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  overlay.RegCloseKey(key);
  // One more name in front makes the path a single level too deep.
  const std::u16string tooDeep = u"other\\" + deepest;
  EXPECT_EQ(overlay.RegCreateKeyExW(HKEY_CURRENT_USER, tooDeep.c_str(), 0, nullptr, 0,
                                    kReadWrite, nullptr, &key, nullptr),
            ERROR_INVALID_PARAMETER);
  // The path has to be checked as a whole before its first key is made; otherwise other would be
  // left behind by the refused call.
  EXPECT_EQ(overlay.RegOpenKeyExW(HKEY_CURRENT_USER, u"other", 0, KEY_READ, &key),
            ERROR_FILE_NOT_FOUND);
}

// A key deleted and made again as it was, or made and deleted again, is no change.
TEST_F(RegistryOverlayTest, WhatEndsAsItBeganIsNoChange) {
  SeedString(HKEY_CURRENT_USER, u"app\\class", u"", u"name");
  EXPECT_EQ(overlay.RegDeleteKeyW(HKEY_CURRENT_USER, u"app\\class"), ERROR_SUCCESS);
  const HKEY again = Create(u"app\\class");
  SetString(again, nullptr, u"name");
  overlay.RegCloseKey(again);
  // This key was never in the store, so once deleted it must vanish from the list and not show as
  // removed.
  const HKEY passing = Create(u"app\\passing");
  overlay.RegCloseKey(passing);
  EXPECT_EQ(overlay.RegDeleteKeyW(HKEY_CURRENT_USER, u"app\\passing"), ERROR_SUCCESS);
  EXPECT_TRUE(TakeChanges().empty());
}

}  // namespace
