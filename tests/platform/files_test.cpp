/*
 * Runs the platform layer's file calls against real files and folders and compares results and
 * last-error values with what Win32 gives. Each test that needs files makes its own temporary
 * folder, and paths reach the calls as UTF-16 text. The opening tests go through one helper, which
 * returns the handle unchecked so that success and failure can both be tested; a test that gets a
 * valid handle closes it. An error value is read directly after the call that failed, before
 * another platform call can replace it.
 */
#include "platform/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/types.h"
#include "support/scoped_current_directory.h"
#include "support/temp_dir.h"
#include "support/wide_text.h"

namespace {

using platform::HANDLE;
using platform::INVALID_HANDLE_VALUE;

// OPEN_EXISTING means a missing file is an error and is not created. The default share mode of 0
// lets no second handle in while this one is open.
HANDLE Open(const std::u16string& path, DWORD shareMode = 0) {
  return platform::CreateFileW(path.c_str(), platform::GENERIC_READ, shareMode, nullptr,
                               platform::OPEN_EXISTING, platform::FILE_ATTRIBUTE_READONLY, nullptr);
}

std::u16string WithBackslashes(std::u16string path) {
  for (char16_t& unit : path) {
    if (unit == u'/') unit = u'\\';
  }
  return path;
}

TEST(CreateFile, ReadsBackslashesAsSeparators) {
  const TempDir folder;
  folder.WriteFile("sub/script.rgs", "content");
  // The first path has backslashes throughout. The second keeps the folder's own separators and
  // adds a doubled backslash, so mixed and repeated separators are covered too.
  const std::u16string paths[] = {
      WithBackslashes(WidePath(folder.Path() / "sub" / "script.rgs")),
      WidePath(folder.Path()) + u"\\\\sub\\script.rgs",  // a doubled separator
  };
  for (const std::u16string& path : paths) {
    const HANDLE file = Open(path);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    char bytes[16] = {};
    DWORD read = 0;
    EXPECT_TRUE(platform::ReadFile(file, bytes, sizeof(bytes), &read, nullptr));
    // The read count, 7 of the 16 bytes asked for, sets the length compared.
    EXPECT_EQ(std::string(bytes, read), "content");
    EXPECT_TRUE(platform::CloseHandle(file));
  }
}

TEST(CreateFile, GivesTheWin32ReasonOfAFailure) {
  const TempDir folder;
  folder.WriteFile("plain.txt", "x");
  std::filesystem::create_directory(folder.Path() / "folder");
  const std::u16string base = WidePath(folder.Path());
  const struct {
    const char* title;
    std::u16string path;
    DWORD error;
  } cases[] = {
      {"missing file", base + u"\\missing.rgs", platform::ERROR_FILE_NOT_FOUND},
      {"missing folder", base + u"\\missing\\file.rgs", platform::ERROR_PATH_NOT_FOUND},
      {"a file on the way", base + u"\\plain.txt\\file.rgs", platform::ERROR_PATH_NOT_FOUND},
      {"a folder", base + u"\\folder", platform::ERROR_ACCESS_DENIED},
      {"empty path", u"", platform::ERROR_PATH_NOT_FOUND},
      {"unpaired surrogate", base + u"\\\xD800.rgs", platform::ERROR_INVALID_NAME},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    // Cleared so that an error left by the row before cannot pass for this one's.
    platform::SetLastError(0);
    EXPECT_EQ(Open(c.path), INVALID_HANDLE_VALUE);
    EXPECT_EQ(platform::GetLastError(), c.error);
  }
}

TEST(CreateFile, HoldersWithoutSharingExcludeEachOther) {
  const TempDir folder;
  const std::u16string path = WidePath(folder.WriteFile("held.rgs", "x"));
  const HANDLE first = Open(path);
  ASSERT_NE(first, INVALID_HANDLE_VALUE);
  // The first handle shares nothing, so a second open is refused whatever it offers to share
  // itself.
  for (const DWORD shareMode : {0u, 1u}) {
    EXPECT_EQ(Open(path, shareMode), INVALID_HANDLE_VALUE);
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_SHARING_VIOLATION);
  }
  platform::CloseHandle(first);
  const HANDLE second = Open(path);
  EXPECT_NE(second, INVALID_HANDLE_VALUE);
  platform::CloseHandle(second);
}

TEST(ReadFile, OneCallReadsTheWholeFile) {
  const TempDir folder;
  // 3,145,735 bytes: large, and not a multiple of a round block size, so a short read or a dropped
  // tail shows.
  const std::string content(3 * 1024 * 1024 + 7, 'z');
  const HANDLE file = Open(WidePath(folder.WriteFile("large.rgs", content)));
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // Starts away from 0 to prove that the call writes the high half.
  DWORD high = 99;
  EXPECT_EQ(platform::GetFileSize(file, &high), content.size());
  EXPECT_EQ(high, 0u);
  EXPECT_EQ(platform::GetFileSize(file, nullptr), content.size());
  // Ten bytes of spare room: the count must be the file's size, not the buffer's.
  std::string bytes(content.size() + 10, '\0');
  DWORD read = 0;
  EXPECT_TRUE(
      platform::ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr));
  EXPECT_EQ(read, content.size());
  EXPECT_EQ(bytes.substr(0, read), content);
  platform::CloseHandle(file);
}

TEST(FileHandles, AnInvalidHandleIsRefused) {
  DWORD read = 0;
  char byte = 0;
  EXPECT_EQ(platform::GetFileSize(INVALID_HANDLE_VALUE, nullptr), platform::INVALID_FILE_SIZE);
  EXPECT_EQ(platform::GetLastError(), platform::ERROR_INVALID_HANDLE);
  EXPECT_FALSE(platform::ReadFile(INVALID_HANDLE_VALUE, &byte, 1, &read, nullptr));
  EXPECT_EQ(platform::GetLastError(), platform::ERROR_INVALID_HANDLE);
  EXPECT_FALSE(platform::CloseHandle(INVALID_HANDLE_VALUE));
  EXPECT_EQ(platform::GetLastError(), platform::ERROR_INVALID_HANDLE);
}

TEST(GetCurrentDirectory, KeepsTheWin32SizeContract) {
  const TempDir folder;
  std::filesystem::path deep = folder.Path();
  while (deep.string().size() < 400) deep /= std::string(40, 'q');
  std::filesystem::create_directories(deep);
  const ScopedCurrentDirectory inside(deep);
  // Asked back from the system, as its spelling of the folder may differ from deep, for instance
  // through a symbolic link.
  const std::u16string expected = WidePath(std::filesystem::current_path());
  const auto length = static_cast<DWORD>(expected.size());

  std::u16string buffer(length + 1, u'#');
  // Too small a buffer returns the room needed, with the NUL; success returns the length without
  // it.
  EXPECT_EQ(platform::GetCurrentDirectoryW(0, nullptr), length + 1);
  EXPECT_EQ(platform::GetCurrentDirectoryW(length, buffer.data()), length + 1);
  EXPECT_EQ(buffer, std::u16string(length + 1, u'#'));  // nothing written when too small
  EXPECT_EQ(platform::GetCurrentDirectoryW(length + 1, buffer.data()), length);
  EXPECT_EQ(buffer, expected + u'\0');
}

}  // namespace
