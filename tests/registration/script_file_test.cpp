#include "registration/script_file.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/allocation_hook.h"
#include "platform/files.h"
#include "platform/text.h"
#include "support/built_locale.h"
#include "support/registry_dump.h"
#include "support/scoped_current_directory.h"
#include "support/store_test.h"
#include "support/temp_dir.h"
#include "support/wide_text.h"

namespace {

namespace hook = platform::allocation_hook;

class ScriptFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr); }
  void TearDown() override {
    hook::StopFailing();
    std::setlocale(LC_ALL, "C");
  }

  // Reads the file and returns the result; `text` receives what the run saw.
  HRESULT Read(const std::filesystem::path& file, std::u16string& text, bool& ran,
               HRESULT runResult = S_OK) {
    ran = false;
    return ReadScriptText(WidePath(file).c_str(), [&](LPCWSTR converted) {
      ran = true;
      text = converted;
      return runResult;
    });
  }

  // True when nobody holds the file any more.
  static bool IsFree(const std::filesystem::path& file) {
    const platform::HANDLE handle =
        platform::CreateFileW(WidePath(file).c_str(), platform::GENERIC_READ, 0, nullptr,
                              platform::OPEN_EXISTING, 0, nullptr);
    if (handle == platform::INVALID_HANDLE_VALUE) return false;
    platform::CloseHandle(handle);
    return true;
  }

  TempDir folder;
};

TEST_F(ScriptFileTest, HandsTheWholeFileAsTextToTheRun) {
  const struct {
    const char* title;
    std::string bytes;
    std::u16string text;
  } cases[] = {
      {"empty file", "", u""},
      {"plain text", "HKCR\r\n{\r\n}\r\n", u"HKCR\r\n{\r\n}\r\n"},
      {"a zero byte ends the text", std::string("HKCR\0 ignored", 13), u"HKCR"},
      {"a byte-order mark is kept as text", "\xEF\xBB\xBFHKCR", u"\uFEFFHKCR"},
      {"UTF-16 is read byte by byte", std::string("H\0K\0", 4), u"H"},
      {"letters outside ASCII", "Stickdatei \xC3\xA4\xC3\xB6 \xE2\x82\xAC",
       u"Stickdatei \u00E4\u00F6 \u20AC"},
      {"invalid bytes become U+FFFD",
       "a\xFF"
       "b\xC3",
       u"a\uFFFDb\uFFFD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    const auto file = folder.WriteFile("script.rgs", c.bytes);
    std::u16string text;
    bool ran = false;
    EXPECT_EQ(Read(file, text, ran), S_OK);
    EXPECT_TRUE(ran);
    EXPECT_EQ(text, c.text);
    EXPECT_TRUE(IsFree(file));
  }
}

// Up to 511 bytes both buffers use their inside storage; from 512 the text
// buffer takes a heap block, from 1024 the buffer that the bytes are read into
// too, whose size stays the same for the pieces of a larger script.
TEST_F(ScriptFileTest, SizesAroundTheInsideStorageReadTheSame) {
  const struct {
    std::size_t size;
    std::uint64_t heapBlocks;
  } cases[] = {{511, 0}, {512, 1}, {1023, 1}, {1024, 2}, {300000, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    std::string bytes;
    for (std::size_t i = 0; i < c.size; ++i) {
      bytes += i % 80 == 79 ? '\n' : static_cast<char>('a' + i % 26);
    }
    const auto file = folder.WriteFile("script.rgs", bytes);
    std::u16string text;
    bool ran = false;
    const std::uint64_t allocationsBefore = hook::AllocationCount();
    const std::int64_t blocksBefore = hook::LiveBlockCount();
    std::uint64_t allocationsDuringRun = 0;
    const HRESULT hr = ReadScriptText(WidePath(file).c_str(), [&](LPCWSTR converted) {
      allocationsDuringRun = hook::AllocationCount() - allocationsBefore;
      ran = true;
      text = converted;
      return S_OK;
    });
    EXPECT_EQ(hr, S_OK);
    EXPECT_TRUE(ran);
    EXPECT_EQ(text, WidenAscii(bytes));
    EXPECT_EQ(allocationsDuringRun, c.heapBlocks);
    EXPECT_EQ(hook::LiveBlockCount(), blocksBefore);
  }
}

TEST_F(ScriptFileTest, ReturnsTheRunsResultUnchanged) {
  const auto file = folder.WriteFile("script.rgs", "HKCR {}");
  for (const HRESULT result : {S_OK, S_FALSE, DISP_E_EXCEPTION, E_OUTOFMEMORY}) {
    std::u16string text;
    bool ran = false;
    EXPECT_EQ(Read(file, text, ran, result), result);
  }
}

TEST_F(ScriptFileTest, ReturnsWhyTheFileCouldNotBeOpened) {
  folder.WriteFile("plain.txt", "x");
  std::filesystem::create_directory(folder.Path() / "folder.rgs");
  const struct {
    const char* title;
    std::filesystem::path path;
    std::uint32_t result;
  } cases[] = {
      {"missing file", folder.Path() / "missing.rgs", 0x80070002u},
      {"missing folder", folder.Path() / "missing" / "script.rgs", 0x80070003u},
      {"a file on the way", folder.Path() / "plain.txt" / "script.rgs", 0x80070003u},
      {"a folder where the file should be", folder.Path() / "folder.rgs", 0x80070005u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    std::u16string text;
    bool ran = false;
    EXPECT_EQ(static_cast<std::uint32_t>(Read(c.path, text, ran)), c.result);
    EXPECT_FALSE(ran);
  }
}

// Permissions do not refuse the superuser: as root the read is made by a child process that
// has given root up for an unprivileged user.
TEST_F(ScriptFileTest, RefusedPermissionIsAccessDenied) {
  const auto file = folder.WriteFile("locked.rgs", "HKCR {}");
  std::filesystem::permissions(file, std::filesystem::perms::none);
  const auto refusedAsAccessDenied = [&] {
    std::u16string text;
    bool ran = false;
    return static_cast<std::uint32_t>(Read(file, text, ran)) == 0x80070005u && !ran;
  };
  if (::geteuid() != 0) {
    EXPECT_TRUE(refusedAsAccessDenied());
    return;
  }
  // The folder open to all, so that only the file's own permissions refuse.
  std::filesystem::permissions(folder.Path(), std::filesystem::perms::all);
  constexpr uid_t kUnprivileged = 65534;
  const pid_t child = ::fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    const bool unprivileged = ::setgroups(0, nullptr) == 0 && ::setgid(kUnprivileged) == 0 &&
                              ::setuid(kUnprivileged) == 0;
    ::_exit(!unprivileged ? 2 : refusedAsAccessDenied() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not refused with access denied, 2: root kept";
}

TEST_F(ScriptFileTest, AFileHeldElsewhereIsASharingViolationBothWays) {
  const auto file = folder.WriteFile("held.rgs", "HKCR {}");
  const platform::HANDLE holder =
      platform::CreateFileW(WidePath(file).c_str(), platform::GENERIC_READ, 0, nullptr,
                            platform::OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, platform::INVALID_HANDLE_VALUE);
  std::u16string text;
  bool ran = false;
  EXPECT_EQ(static_cast<std::uint32_t>(Read(file, text, ran)), 0x80070020u);
  EXPECT_FALSE(ran);
  platform::CloseHandle(holder);

  // While the runner holds the script, nobody else can open it.
  bool refusedDuringRun = false;
  EXPECT_EQ(ReadScriptText(WidePath(file).c_str(),
                           [&](LPCWSTR) {
                             refusedDuringRun =
                                 !IsFree(file) &&
                                 platform::GetLastError() == platform::ERROR_SHARING_VIOLATION;
                             return S_OK;
                           }),
            S_OK);
  EXPECT_TRUE(refusedDuringRun);
  EXPECT_TRUE(IsFree(file));
}

// The text buffer and the buffer that the bytes are read into are the two heap blocks of a
// large script; a line longer than that buffer makes it grow, twice here.
TEST_F(ScriptFileTest, NoBufferIsOutOfMemoryWithNothingLeakedOrHeld) {
  const struct {
    std::size_t size;
    std::uint64_t allocations;
  } cases[] = {{5000, 2}, {200000, 4}};
  for (const auto& c : cases) {
    const auto file = folder.WriteFile("large.rgs", std::string(c.size, 'x'));
    for (std::uint64_t failing = 1; failing <= c.allocations; ++failing) {
      SCOPED_TRACE(std::to_string(c.size) + " bytes, allocation " + std::to_string(failing));
      const std::int64_t blocksBefore = hook::LiveBlockCount();
      hook::FailAllocationNumber(failing);
      std::u16string text;
      bool ran = false;
      EXPECT_EQ(Read(file, text, ran), E_OUTOFMEMORY);
      hook::StopFailing();
      EXPECT_FALSE(ran);
      EXPECT_EQ(hook::LiveBlockCount(), blocksBefore);
      EXPECT_TRUE(IsFree(file));
    }
    std::u16string text;
    bool ran = false;
    EXPECT_EQ(Read(file, text, ran), S_OK);
    EXPECT_EQ(text, WidenAscii(std::string(c.size, 'x')));
  }
}

// Lines of varied length made of the given characters, one of them 200,000 bytes long, and a
// few hundred thousand bytes in all, so that the script's reads end inside characters and
// inside lines.
std::string LinesOf(const std::vector<std::string>& characters) {
  std::string bytes;
  std::uint32_t random = 1;
  const auto next = [&random](std::uint32_t below) {
    random = random * 1103515245u + 12345u;
    return (random >> 16) % below;
  };
  while (bytes.size() < 500000) {
    const std::size_t lineBytes =
        bytes.size() > 100000 && bytes.size() < 101000 ? 200000 : next(300);
    for (const std::size_t end = bytes.size() + lineBytes; bytes.size() < end;) {
      bytes += characters[next(static_cast<std::uint32_t>(characters.size()))];
    }
    bytes += '\n';
  }
  return bytes;
}

// The text that one conversion of all the bytes gives, up to its first NUL.
std::u16string ConvertedWhole(const std::string& bytes) {
  std::u16string text(bytes.size(), u'\0');
  const int units = platform::MultiByteToWideChar(platform::CP_THREAD_ACP, 0, bytes.data(),
                                                  static_cast<int>(bytes.size()), text.data(),
                                                  static_cast<int>(text.size()));
  EXPECT_GT(units, 0);
  text.resize(static_cast<std::size_t>(units));
  return text.substr(0, text.find(u'\0'));
}

// A big script is read and converted in pieces; the text is the whole conversion's, invalid
// bytes and a zero byte far into the file included.
TEST_F(ScriptFileTest, ABigScriptReadsAsOneConversionOfItsBytes) {
  const auto expectTheWholeConversion = [&](const char* title, const std::string& bytes) {
    SCOPED_TRACE(title);
    std::u16string text;
    bool ran = false;
    const auto file = folder.WriteFile("big.rgs", bytes);
    EXPECT_EQ(Read(file, text, ran), S_OK);
    const std::u16string whole = ConvertedWhole(bytes);
    const auto differ = std::mismatch(text.begin(), text.end(), whole.begin(), whole.end());
    EXPECT_TRUE(text == whole) << "units " << text.size() << " and " << whole.size()
                               << ", the first difference at unit "
                               << (differ.first - text.begin());
  };
  // Characters of one to four bytes, a sequence cut short and a byte that UTF-8 never has.
  std::string utf8 =
      LinesOf({"a", " ", "\xC3\xA4", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xE2\x82", "\xFF"});
  expectTheWholeConversion("UTF-8", utf8);
  utf8[300000] = '\0';
  expectTheWholeConversion("UTF-8 with a zero byte", utf8);

  const BuiltLocale chinese("zh_CN", "GBK");
  if (!chinese.Failure().empty()) GTEST_SKIP() << chinese.Failure();
  // Two-byte characters, one with a second byte that is an ASCII letter, and a first byte alone.
  expectTheWholeConversion("GBK", LinesOf({"a", " ", "\xC4\xE3", "\x81\x40", "\xBA\x61", "\x81"}));
}

class ScriptFileRunTest : public StoreTest {};

// A percent sign anywhere in a big script, in its first piece or far in, has the script expanded
// before its walk.
TEST_F(ScriptFileRunTest, APercentSignFarIntoABigScriptIsExpanded) {
  const std::string statement = "HKCU { a = s '100%%' }\n";
  const std::string blankLines(300000, '\n');
  const TempDir folder;
  for (const std::string& script : {statement + blankLines, blankLines + statement}) {
    platform::registry_testing::ResetStore();
    const auto file = folder.WriteFile("script.rgs", script);
    CRegObject registrar;
    EXPECT_EQ(RunScriptFile(&registrar, WidePath(file).c_str(), ScriptMode::kRegister), S_OK);
    EXPECT_EQ(RegistryDump(), "a\na|@=\"100%\"\n");
  }
}

TEST_F(ScriptFileTest, TheCLocaleReadsUtf8) {
  std::setlocale(LC_ALL, "C");
  const auto file = folder.WriteFile("script.rgs", "\xC3\xA4");
  std::u16string text;
  bool ran = false;
  EXPECT_EQ(Read(file, text, ran), S_OK);
  EXPECT_EQ(text, u"\u00E4");
}

TEST_F(ScriptFileTest, RunScriptFileFailsBeforeTheEngineWhenTheFileIsMissing) {
  CRegObject registrar;
  const std::u16string path = WidePath(folder.Path() / "missing.rgs");
  EXPECT_EQ(
      static_cast<std::uint32_t>(RunScriptFile(&registrar, path.c_str(), ScriptMode::kRegister)),
      0x80070002u);
}

// A folder named like the script gives access denied, which tells the file
// that was opened from a missing one.
TEST_F(ScriptFileTest, TheCurrentDirectoryMayBeOfAnyLength) {
  std::filesystem::path deep = folder.Path();
  while (deep.string().size() < 600) deep /= std::string(50, 'd');
  std::filesystem::create_directories(deep / "Probe.rgs");
  const ScopedCurrentDirectory inside(deep);
  CRegObject registrar;
  EXPECT_EQ(static_cast<std::uint32_t>(
                RunScriptFromCurrentDirectory(&registrar, u"Probe", ScriptMode::kRegister)),
            0x80070005u);
  EXPECT_EQ(static_cast<std::uint32_t>(
                RunScriptFromCurrentDirectory(&registrar, u"Absent", ScriptMode::kRegister)),
            0x80070002u);
}

TEST_F(ScriptFileTest, AFailingDirectoryQueryFailsTheItem) {
  const std::filesystem::path gone = folder.Path() / "gone";
  std::filesystem::create_directory(gone);
  const ScopedCurrentDirectory inside(gone);
  std::filesystem::remove(gone);
  CRegObject registrar;
  EXPECT_TRUE(FAILED(RunScriptFromCurrentDirectory(&registrar, u"Probe", ScriptMode::kRegister)));
}

}  // namespace
