// The fake of the Windows API itself: a fake that let a broken contract pass would make every
// run on it prove nothing. Each case breaks one documented contract through the Windows layer
// and expects the fake to record it.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/files.h"
#include "platform/memory.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "support/win32_layer/fake_machine.h"

namespace {

using namespace platform;

// HKEY_CURRENT_USER\Software\Test, opened with `access`.
HKEY OpenedKey(REGSAM access) {
  // RegOpenKeyExW does not create a key, so it has to exist first. The caller owns the handle
  // returned and closes it; it is null if the open failed, which EXPECT reports without leaving
  // the function, as ASSERT cannot be used where a value is returned.
  win32_fake::SeedKey(win32_fake::Root::kCurrentUser, u"Software\\Test");
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Test", 0, access, &key), ERROR_SUCCESS);
  return key;
}

// Views UTF-16 units as the bytes RegSetValueExW takes. Sizes passed along with it count bytes,
// two to a unit.
const BYTE* Bytes(const char16_t* text) { return reinterpret_cast<const BYTE*>(text); }

// One row of the table below: the test runs breakIt, then looks for recorded in the one violation
// that results. A new row must break a single contract and clean up after itself, or the count no
// longer fits.
struct BrokenContract {
  // Becomes part of the test's name, so it must be unique and made of letters, digits and
  // underscores, as GoogleTest demands.
  const char* name;
  std::function<void()> breakIt;
  const char* recorded;  // part of the violation's text
};

// The fake machine is reached through free functions and outlives a test, so it is reset on both
// sides: before, against what an earlier test left, and after, so that the violation provoked here
// does not reach the next one.
class FakeApi : public ::testing::TestWithParam<BrokenContract> {
 protected:
  void SetUp() override { win32_fake::Reset(); }
  void TearDown() override { win32_fake::Reset(); }
};

// Expecting exactly one violation checks both directions: the breach is noticed, and the correct
// calls around it are not reported.
TEST_P(FakeApi, RecordsTheBrokenContract) {
  GetParam().breakIt();
  // Must come before the violations are read: a registry change that the shell was not told of is
  // a violation itself and would make two in the rows that write values.
  NotifyAssociationsChanged();  // of whatever the case changed
  const std::vector<std::string> violations = win32_fake::Violations();
  // ASSERT and not EXPECT, because the next line reads violations[0], which does not exist in an
  // empty list.
  ASSERT_EQ(violations.size(), 1u) << ::testing::PrintToString(violations);
  EXPECT_NE(violations[0].find(GetParam().recorded), std::string::npos) << violations[0];
}

INSTANTIATE_TEST_SUITE_P(
    Contracts, FakeApi,
    ::testing::Values(
        BrokenContract{"StringWithoutItsNul",
                       [] {
                         const HKEY key = OpenedKey(KEY_WRITE);
                         // The text has four units and a NUL, 10 bytes in all; passing 8 cuts off
                         // just the NUL.
                         RegSetValueExW(key, u"v", 0, REG_SZ, Bytes(u"text"), 8);
                         RegCloseKey(key);
                       },
                       "terminating NUL"},
        BrokenContract{"MultiStringWithOneNul",
                       [] {
                         const HKEY key = OpenedKey(KEY_WRITE);
                         // The literal holds a, NUL, b and the NUL the compiler adds: four units,
                         // 8 bytes. The data thus ends in one NUL, where a multi-string needs one
                         // for its last string and one for the list.
                         RegSetValueExW(key, u"v", 0, REG_MULTI_SZ, Bytes(u"a\0b"), 8);
                         RegCloseKey(key);
                       },
                       "two NULs"},
        BrokenContract{"DwordOfEightBytes",
                       [] {
                         const HKEY key = OpenedKey(KEY_WRITE);
                         // The number is 64 bits wide so that all 8 bytes passed are readable; the
                         // fault lies in the size alone, as a REG_DWORD has 4.
                         const std::uint64_t number = 1;
                         RegSetValueExW(key, u"v", 0, REG_DWORD,
                                        reinterpret_cast<const BYTE*>(&number), 8);
                         RegCloseKey(key);
                       },
                       "DWORD of 8 bytes"},
        BrokenContract{"KeyClosedTwice",
                       [] {
                         const HKEY key = OpenedKey(KEY_READ);
                         RegCloseKey(key);
                         RegCloseKey(key);
                       },
                       "not open"},
        BrokenContract{"EnumerationWithoutTheRight",
                       [] {
                         // KEY_SET_VALUE is 0x2 and lacks the enumeration right, 0x8. The open
                         // itself is in order, so the violation comes from the enumeration.
                         const HKEY key = OpenedKey(KEY_SET_VALUE);
                         char16_t name[16];
                         DWORD length = 16;
                         RegEnumKeyExW(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr);
                         RegCloseKey(key);
                       },
                       "KEY_ENUMERATE_SUB_KEYS"},
        BrokenContract{"QueryWithoutTheRight",
                       [] {
                         const HKEY key = OpenedKey(KEY_SET_VALUE);
                         DWORD subKeys = 0;
                         // The query right is needed even though only the number of sub-keys is
                         // asked for; the enumeration right plays no part in this call.
                         RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, nullptr,
                                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
                         RegCloseKey(key);
                       },
                       "KEY_QUERY_VALUE"},
        BrokenContract{"OpenWithOptions",
                       [] {
                         HKEY key = nullptr;
                         // The 1 is the breach. An empty sub-key of a root stands for the root
                         // itself, so no close follows.
                         RegOpenKeyExW(HKEY_CLASSES_ROOT, u"", 1, KEY_READ, &key);
                       },
                       "ulOptions"},
        BrokenContract{"CreateBelowALeadingBackslash",
                       [] {
                         HKEY key = nullptr;
                         // Whether the call succeeds is left open here. Closing only after success
                         // keeps a null key away from RegCloseKey, where it could count as a
                         // second violation.
                         if (RegCreateKeyExW(HKEY_CURRENT_USER, u"\\Software", 0, nullptr,
                                             REG_OPTION_NON_VOLATILE, KEY_READ, nullptr, &key,
                                             nullptr) == ERROR_SUCCESS) {
                           RegCloseKey(key);
                         }
                       },
                       "backslash"},
        BrokenContract{"DeleteInAViewThatIsNone",
                       [] { RegDeleteKeyExW(HKEY_CURRENT_USER, u"Software", KEY_READ, 0); },
                       "samDesired"},
        BrokenContract{"TaskMemoryFreedTwice",
                       [] {
                         void* block = CoTaskMemAlloc(8);
                         CoTaskMemFree(block);
                         // The pointer was passed by value, so block still holds the old address
                         // after the first call.
                         CoTaskMemFree(block);
                       },
                       "not allocated"},
        BrokenContract{"ReadWithoutTheCountPointer",
                       [] {
                         win32_fake::PutFile(u"C:\\a.rgs", "HKCR {}");
                         const HANDLE file = CreateFileW(u"C:\\a.rgs", GENERIC_READ, 0, nullptr,
                                                         OPEN_EXISTING, 0, nullptr);
                         char bytes[8];
                         // The count pointer may be null only when an OVERLAPPED is passed; here
                         // both are null.
                         ReadFile(file, bytes, 8, nullptr, nullptr);
                         CloseHandle(file);
                       },
                       "lpNumberOfBytesRead"},
        BrokenContract{"TaskMemoryFromElsewhere",
                       [] {
                         char block[8];
                         // The block lies on the stack, so its address cannot have come from
                         // CoTaskMemAlloc. The result is ignored, as only the record matters.
                         CoTaskMemRealloc(block, 16);
                       },
                       "did not give"}),
    [](const ::testing::TestParamInfo<BrokenContract>& info) {
      // Without this function GoogleTest would number the cases, and a failure would not say which
      // contract it concerns.
      return std::string(info.param.name);
    });

// Stands apart from the table because the shared test body calls NotifyAssociationsChanged, the
// very call that has to be left out here.
TEST(FakeApiShell, RecordsARegistryChangeThatTheShellWasNeverToldOf) {
  win32_fake::Reset();
  HKEY key = nullptr;
  // Creating the key is the change in question; the KEY_READ access applies to the handle handed
  // back and does not prevent it.
  RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Test", 0, nullptr, REG_OPTION_NON_VOLATILE,
                  KEY_READ, nullptr, &key, nullptr);
  RegCloseKey(key);

  const std::vector<std::string> violations = win32_fake::Violations();
  ASSERT_EQ(violations.size(), 1u) << ::testing::PrintToString(violations);
  EXPECT_NE(violations[0].find("SHChangeNotify"), std::string::npos) << violations[0];
  win32_fake::Reset();
}

// What the documentation says the calls do, where the layer relies on it.
class FakeApiResults : public win32_layer::ProgramTest {};

TEST_F(FakeApiResults, KeysHandlesAndSharing) {
  HKEY root = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, nullptr, 0, KEY_READ, &root), ERROR_SUCCESS);
  EXPECT_EQ(root, HKEY_CLASSES_ROOT) << "a predefined key with no sub-key is handed back itself";
  EXPECT_EQ(RegCloseKey(HKEY_CLASSES_ROOT), ERROR_SUCCESS);

  // A key with a sub-key cannot be deleted; the parent's access does not matter.
  win32_fake::SeedKey(win32_fake::Root::kCurrentUser, u"Software\\Test");
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Test"), ERROR_SUCCESS);

  // Share mode 0: nobody else may open the file meanwhile.
  win32_fake::PutFile(u"C:\\a.rgs", "HKCR {}");
  const HANDLE first =
      CreateFileW(u"C:\\a.rgs", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  // Needed for the next check: if the first open had failed, a second failure would say nothing
  // about sharing.
  ASSERT_NE(first, INVALID_HANDLE_VALUE);
  EXPECT_EQ(CreateFileW(u"C:\\a.rgs", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  // Read straight after the failed open, before CloseHandle has a chance to replace the error.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  CloseHandle(first);
  NotifyAssociationsChanged();  // of the deletion
}

// HKEY_CLASSES_ROOT merges the user's classes over the machine's: a value is the user's where
// the user's key has it, the sub-keys of both enumerate once, a value written goes to the
// user's key where there is one, and a new key to the machine's, even below a user's key.
TEST_F(FakeApiResults, ClassesRootIsTheMergedViewOfTheUsersAndTheMachinesClasses) {
  using win32_fake::Root;
  using win32_layer::StringValue;
  const std::u16string user = u"Software\\Classes\\.zur";
  const std::u16string machine = u"SOFTWARE\\Classes\\.zur";
  // The seeds cover each case of the merge: Owner on both sides, Kind on the machine's only, and
  // one sub-key on either side.
  win32_fake::SeedValue(Root::kLocalMachine, machine, u"Owner", StringValue(u"machine"));
  win32_fake::SeedValue(Root::kLocalMachine, machine, u"Kind", StringValue(u"machine"));
  win32_fake::SeedValue(Root::kCurrentUser, user, u"Owner", StringValue(u"user"));
  win32_fake::SeedKey(Root::kCurrentUser, user + u"\\UserOnly");
  win32_fake::SeedKey(Root::kLocalMachine, machine + u"\\MachineOnly");

  HKEY key = nullptr;
  // KEY_READ alone would do for the queries; KEY_SET_VALUE is added for the write further down
  // through the same handle.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u".zur", 0, KEY_READ | KEY_SET_VALUE, &key),
            ERROR_SUCCESS);
  DWORD subKeys = 0;
  DWORD values = 0;
  EXPECT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values,
                             nullptr, nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  // UserOnly and MachineOnly, one from each side.
  EXPECT_EQ(subKeys, 2u);
  // Three values are stored but two are counted: Owner exists on both sides and shows once, Kind
  // comes from the machine.
  EXPECT_EQ(values, 2u);
  EXPECT_EQ(win32_fake::FindValue(Root::kClassesRoot, u".zur", u"Owner"), StringValue(u"user"));
  EXPECT_EQ(win32_fake::FindValue(Root::kClassesRoot, u".zur", u"Kind"), StringValue(u"machine"));

  const win32_fake::Value written = StringValue(u"x");
  EXPECT_EQ(RegSetValueExW(key, u"Written", 0, REG_SZ, written.data.data(),
                           static_cast<DWORD>(written.data.size())),
            ERROR_SUCCESS);
  EXPECT_TRUE(win32_fake::FindValue(Root::kCurrentUser, user, u"Written"));
  EXPECT_FALSE(win32_fake::FindValue(Root::kLocalMachine, machine, u"Written"));

  HKEY created = nullptr;
  EXPECT_EQ(RegCreateKeyExW(key, u"UserOnly\\New", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ,
                            nullptr, &created, nullptr),
            ERROR_SUCCESS);
  // UserOnly was seeded on the user's side alone, so the machine's side gains that key as well as
  // New below it.
  EXPECT_TRUE(win32_fake::HasKey(Root::kLocalMachine, machine + u"\\UserOnly\\New"));
  EXPECT_FALSE(win32_fake::HasKey(Root::kCurrentUser, user + u"\\UserOnly\\New"));
  RegCloseKey(created);
  RegCloseKey(key);
  NotifyAssociationsChanged();
}

// A standard user reads the machine's keys and writes none of them; its own keys it writes.
// Every request to write is recorded, granted or refused.
TEST_F(FakeApiResults, StandardUserOpensMachineKeysForReadingOnly) {
  win32_fake::SetProcessRights(win32_fake::ProcessRights::kStandardUser);
  win32_fake::SeedKey(win32_fake::Root::kLocalMachine, u"SOFTWARE\\Classes");
  win32_fake::SeedKey(win32_fake::Root::kClassesRoot, u"CLSID");
  HKEY key = nullptr;
  // KEY_WRITE contains the other two rights; trying them singly shows that either one is enough
  // for a refusal.
  for (const REGSAM writing : {KEY_WRITE, KEY_SET_VALUE, KEY_CREATE_SUB_KEY}) {
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Classes", 0, writing, &key),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"CLSID", 0, writing, &key), ERROR_ACCESS_DENIED);
    // A null sub-key asks for the root itself, which is refused like a key below it.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, nullptr, 0, writing, &key), ERROR_ACCESS_DENIED);
  }
  EXPECT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, u".zur", 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_READ, nullptr, &key, nullptr),
            ERROR_ACCESS_DENIED);
  const DWORD one = 1;
  // Writes through the predefined key without opening it first, so the refusal has to come from
  // the write and not from an open.
  EXPECT_EQ(RegSetValueExW(HKEY_LOCAL_MACHINE, u"v", 0, REG_DWORD,
                           reinterpret_cast<const BYTE*>(&one), sizeof one),
            ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, u"CLSID"), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(win32_fake::HasKey(win32_fake::Root::kClassesRoot, u".zur"));
  // Three rights times three opens make 9; the creation, the value and the deletion bring it to
  // 12.
  EXPECT_EQ(win32_fake::RequestsToWrite().size(), 12u)
      << ::testing::PrintToString(win32_fake::RequestsToWrite());

  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Classes", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  RegCloseKey(key);
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software", 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
  // One more than before: the open with KEY_READ does not count, the creation with KEY_WRITE in
  // the user's own hive does.
  EXPECT_EQ(win32_fake::RequestsToWrite().size(), 13u);
  NotifyAssociationsChanged();  // of the creation
}

TEST(FakeApiLeaks, ReportsWhatIsLeftOpen) {
  win32_fake::Reset();
  win32_fake::PutFile(u"C:\\a.rgs", "");
  HKEY key = nullptr;
  RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"", 0, KEY_READ, &key);  // the root itself: nothing to close
  // Reuses the variable, which loses nothing because it held only the predefined root. This handle
  // is a real one and stays open on purpose.
  RegCreateKeyExW(HKEY_CURRENT_USER, u"Software", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ,
                  nullptr, &key, nullptr);
  CreateFileW(u"C:\\a.rgs", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  CoTaskMemAlloc(4);

  // The created key, the file and the memory block make three; a fourth would mean that the
  // predefined root was counted as an open handle.
  EXPECT_EQ(win32_fake::Leaks().size(), 3u) << ::testing::PrintToString(win32_fake::Leaks());
  win32_fake::Reset();
}

}  // namespace
