// The store file is the user's: a write-back replaces the file a link points
// to and keeps the link, and keeps the old file's owner, group and mode.
#include "platform/posix/registry_store_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/registry.h"
#include "support/file_store_test.h"
#include "support/registry_keys.h"
#include "support/temp_dir.h"

namespace {

using namespace platform;
namespace fs = std::filesystem;

// Another user and group than root's, for the cases that root runs over them.
constexpr uid_t kOtherUser = 4242;
constexpr gid_t kOtherGroup = 4343;

class RegistryStoreFolderTest : public FileStoreTest {
 protected:
  void TearDown() override {
    EndRegistrySession();
    FileStoreTest::TearDown();
  }

  // One change written back.
  void ChangeTheStore() {
    SeedString(HKEY_CURRENT_USER, u"Software", u"changed", u"yes");
    EndRegistrySession();
  }

  static struct stat StatusOf(const fs::path& file) {
    struct stat status {};
    EXPECT_EQ(stat(file.c_str(), &status), 0) << file;
    return status;
  }
};

TEST_F(RegistryStoreFolderTest, AWriteBackReplacesTheLinksTargetAndKeepsTheLink) {
  const fs::path real = dir.Path() / "dotfiles" / "registry.reg";
  fs::create_directories(real.parent_path());
  fs::create_directories(store.parent_path());
  const struct {
    const char* situation;
    bool targetExists;
    fs::path linkTarget;
  } cases[] = {
      {"a link to the real file", true, real},
      {"a dangling link", false, real},
      {"a relative link to a link", true, "../dotfiles/second-link"},
  };
  for (const auto& c : cases) {
    fs::remove(real);
    fs::remove(store);
    fs::remove(real.parent_path() / "second-link");
    fs::create_symlink("registry.reg", real.parent_path() / "second-link");
    if (c.targetExists) {
      dir.WriteFile(real.lexically_relative(dir.Path()),
                    "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Old]\n\n");
    }
    fs::create_symlink(c.linkTarget, store);
    ChangeTheStore();
    EXPECT_TRUE(fs::is_symlink(store)) << c.situation;
    EXPECT_EQ(fs::read_symlink(store), c.linkTarget) << c.situation;
    const std::string text = ReadWholeFile(real);
    EXPECT_NE(text.find("\"changed\"=\"yes\""), std::string::npos) << c.situation;
    EXPECT_EQ(text.find("[HKEY_CURRENT_USER\\Old]") != std::string::npos, c.targetExists)
        << c.situation;
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, u"Software")) << c.situation;
    EndRegistrySession();
  }
  // Every name of the store shares one lock, beside the real file.
  EXPECT_TRUE(fs::exists(real.string() + ".lock"));
  EXPECT_FALSE(fs::exists(store.string() + ".lock"));
}

TEST_F(RegistryStoreFolderTest, AWriteBackKeepsTheOldFilesOwnerGroupAndMode) {
  fs::create_directories(store.parent_path());
  dir.WriteFile(store.lexically_relative(dir.Path()), "Windows Registry Editor Version 5.00\n\n");
  if (chown(store.c_str(), kOtherUser, kOtherGroup) != 0) {
    GTEST_SKIP() << "this process cannot give a file to another user";
  }
  ASSERT_EQ(chmod(store.c_str(), 0640), 0);
  ChangeTheStore();
  const struct stat status = StatusOf(store);
  EXPECT_EQ(status.st_uid, kOtherUser);
  EXPECT_EQ(status.st_gid, kOtherGroup);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  EXPECT_NE(ReadWholeFile(store).find("\"changed\"=\"yes\""), std::string::npos);
}

TEST_F(RegistryStoreFolderTest, FilesARunMakesInAnotherUsersFolderAreThatUsers) {
  fs::create_directories(store.parent_path());
  if (chown(store.parent_path().c_str(), kOtherUser, kOtherGroup) != 0) {
    GTEST_SKIP() << "this process cannot give a folder to another user";
  }
  ChangeTheStore();
  for (const fs::path& made : {store, fs::path(store.string() + ".lock")}) {
    const struct stat status = StatusOf(made);
    EXPECT_EQ(status.st_uid, kOtherUser) << made;
    EXPECT_EQ(status.st_gid, kOtherGroup) << made;
    EXPECT_EQ(status.st_mode & 07777, 0600u) << made;
  }
}

}  // namespace
