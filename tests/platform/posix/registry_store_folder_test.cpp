// The store file is the user's: a write-back replaces the file a link points
// to and keeps the link, and keeps the old file's owner, group and mode. And
// a run over a folder that another user can write (root over a user's store)
// touches nothing outside that folder, however the user changes it meanwhile.
#include "platform/posix/registry_store_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/registry.h"
#include "support/file_store_test.h"
#include "support/folder_snapshot.h"
#include "support/other_user.h"
#include "support/registry_keys.h"
#include "support/temp_dir.h"

namespace {

using namespace platform;
namespace fs = std::filesystem;

class RegistryStoreFolderTest : public FileStoreTest {
 protected:
  // The session ends before the base class cleans up, because ending it is the step that writes
  // changes to the store file.
  void TearDown() override {
    EndRegistrySession();
    FileStoreTest::TearDown();
  }

  // One change written back.
  void ChangeTheStore() {
    // The change reaches the file only when the session ends, so tests may read the store right
    // after this returns. The next registry call then loads the file afresh.
    SeedString(HKEY_CURRENT_USER, u"Software", u"changed", u"yes");
    EndRegistrySession();
  }

  // Follows links, so the result describes the file at the end of them. If the call fails, the
  // expectation is recorded and an all-zero status is returned.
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
    // False leaves the real file missing, so the write-back has to create it at the place the link
    // names.
    bool targetExists;
    fs::path linkTarget;
  } cases[] = {
      {"a link to the real file", true, real},
      {"a dangling link", false, real},
      {"a relative link to a link", true, "../dotfiles/second-link"},
  };
  for (const auto& c : cases) {
    // Removing a link takes away the link and not the file it points to, so each round clears the
    // real file and both links one by one before it sets up its own.
    fs::remove(real);
    fs::remove(store);
    fs::remove(real.parent_path() / "second-link");
    // Made in every round but followed only in the last case, where the store leads to second-link
    // and that leads to registry.reg. Each relative target counts from the folder its own link
    // lies in.
    fs::create_symlink("registry.reg", real.parent_path() / "second-link");
    if (c.targetExists) {
      dir.WriteFile(real.lexically_relative(dir.Path()),
                    "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Old]\n\n");
    }
    fs::create_symlink(c.linkTarget, store);
    ChangeTheStore();
    EXPECT_TRUE(fs::is_symlink(store)) << c.situation;
    // Renaming the new file over the store's own path would have put a plain file in the link's
    // place. The unchanged target shows that the rename happened at the far end.
    EXPECT_EQ(fs::read_symlink(store), c.linkTarget) << c.situation;
    const std::string text = ReadWholeFile(real);
    EXPECT_NE(text.find("\"changed\"=\"yes\""), std::string::npos) << c.situation;
    // The old key must survive where there was a file to load, and must be absent where the link
    // was dangling. That also shows that no content leaks from one round into the next.
    EXPECT_EQ(text.find("[HKEY_CURRENT_USER\\Old]") != std::string::npos, c.targetExists)
        << c.situation;
    // This opens a new session, which shows that the store can be read through the link as well as
    // written. It is ended again so that the next round starts from its own files.
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, u"Software")) << c.situation;
    EndRegistrySession();
  }
  // Every name of the store shares one lock, beside the real file.
  EXPECT_TRUE(fs::exists(real.string() + ".lock"));
  EXPECT_FALSE(fs::exists(store.string() + ".lock"));
}

TEST_F(RegistryStoreFolderTest, LinksThatGoRoundRefuseTheStore) {
  fs::create_directories(store.parent_path());
  // The store points to other.reg and other.reg points back to the store, so following the links
  // never reaches a file.
  fs::create_symlink("other.reg", store);
  fs::create_symlink("registry.reg", store.parent_path() / "other.reg");
  testing::internal::CaptureStderr();
  EXPECT_EQ(CreateKey(HKEY_CURRENT_USER, u"Software"), ERROR_BADDB);
  EndRegistrySession();
  EXPECT_NE(testing::internal::GetCapturedStderr().find(": Too many levels of symbolic links\n"),
            std::string::npos);
  // Only the two links are in the folder: the refusal came before a lock or a temporary file was
  // made.
  EXPECT_EQ(std::distance(fs::directory_iterator(store.parent_path()), fs::directory_iterator()),
            2);
}

TEST_F(RegistryStoreFolderTest, AWriteBackKeepsTheOldFilesOwnerGroupAndMode) {
  fs::create_directories(store.parent_path());
  dir.WriteFile(store.lexically_relative(dir.Path()), "Windows Registry Editor Version 5.00\n\n");
  // Giving a file away needs privileges, so an ordinary run skips the test here and does not fail.
  if (chown(store.c_str(), kOtherUser, kOtherGroup) != 0) {
    GTEST_SKIP() << "this process cannot give a file to another user";
  }
  // 0640 differs from the 0600 that a newly made store gets, so the check below can tell a mode
  // that was kept from a fresh one.
  ASSERT_EQ(chmod(store.c_str(), 0640), 0);
  ChangeTheStore();
  const struct stat status = StatusOf(store);
  EXPECT_EQ(status.st_uid, kOtherUser);
  EXPECT_EQ(status.st_gid, kOtherGroup);
  // The mask leaves the permission bits and drops the file type, which st_mode also holds.
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  EXPECT_NE(ReadWholeFile(store).find("\"changed\"=\"yes\""), std::string::npos);
}

TEST_F(RegistryStoreFolderTest, FilesARunMakesInAnotherUsersFolderAreThatUsers) {
  fs::create_directories(store.parent_path());
  if (chown(store.parent_path().c_str(), kOtherUser, kOtherGroup) != 0) {
    GTEST_SKIP() << "this process cannot give a folder to another user";
  }
  ChangeTheStore();
  // Both files are new here, so there is no old owner to copy. They take owner and group from the
  // folder, and without that a run by root would leave files its user could not open.
  for (const fs::path& made : {store, fs::path(store.string() + ".lock")}) {
    const struct stat status = StatusOf(made);
    EXPECT_EQ(status.st_uid, kOtherUser) << made;
    EXPECT_EQ(status.st_gid, kOtherGroup) << made;
    EXPECT_EQ(status.st_mode & 07777, 0600u) << made;
  }
}

// The new file, the rename and the owner stay in the folder that was opened,
// even once its path leads elsewhere.
TEST(StoreFolderTest, EveryStepStaysInTheOpenedFolder) {
  const TempDir dir;
  const fs::path opened = dir.Path() / "store";
  const fs::path moved = dir.Path() / "moved";
  const fs::path elsewhere = dir.Path() / "elsewhere";
  fs::create_directories(elsewhere);
  stand_in::StoreFolder folder;
  std::string refusal;
  ASSERT_EQ(
      folder.Open((opened / "registry.reg").string(), stand_in::MissingFolders::kMake, refusal), 0)
      << refusal;
  ASSERT_TRUE(fs::is_directory(opened));
  // The folder is moved away and its old path becomes a link to another one. Work that went by
  // path would now land in `elsewhere`, while work through the opened folder still lands in
  // `moved`.
  fs::rename(opened, moved);
  fs::create_symlink(elsewhere, opened);
  const auto snapshot = SnapshotOf(elsewhere);

  int lockFile = -1;
  ASSERT_EQ(folder.OpenLockFile(lockFile, refusal), 0) << refusal;
  close(lockFile);
  struct stat old {};
  // Only root can give a file to someone else. Other runs use their own user and group, so the
  // same steps can be checked without privileges.
  old.st_uid = RunningAsRoot() ? kOtherUser : geteuid();
  old.st_gid = RunningAsRoot() ? kOtherGroup : getegid();
  old.st_mode = S_IFREG | 0640;
  struct stat written {};
  std::vector<registry_testing::WriteBackStep> steps;
  // The callback fills the new file through the descriptor it is given, and ReplaceStore then puts
  // that file in place of the store with the owner, group and mode taken from `old`.
  ASSERT_EQ(folder.ReplaceStore(
                &old, [](int file) { return stand_in::WriteAll(file, "new", 3); }, written, steps),
            0);
  EXPECT_EQ(ReadWholeFile(moved / "registry.reg"), "new");
  EXPECT_TRUE(fs::exists(moved / "registry.reg.lock"));
  // The store and its lock are the only entries, so the temporary file is gone after the rename.
  EXPECT_EQ(std::distance(fs::directory_iterator(moved), fs::directory_iterator()), 2);
  EXPECT_EQ(SnapshotOf(elsewhere), snapshot);
  struct stat status {};
  ASSERT_EQ(stat((moved / "registry.reg").c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, old.st_uid);
  EXPECT_EQ(status.st_gid, old.st_gid);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  // A rename keeps the inode number, so equal numbers show that `written` describes the very file
  // that is now the store.
  EXPECT_EQ(written.st_ino, status.st_ino);
}

// The temporary file's and the lock's names fit in a file name, however long
// the store's is, and each long name has its own.
TEST_F(RegistryStoreFolderTest, AStoreWithTheLongestFileNameIsWrittenBack) {
  // A file name may have 255 bytes. With ".lock" added, a name of 250 just fits and one of 251
  // would need 256, so from there on the lock needs a shortened name.
  for (const std::size_t length : {240, 244, 245, 246, 250, 251, 255}) {
    SCOPED_TRACE(length);
    const fs::path longStore = store.parent_path() / std::string(length, 'r');
    environment.emplace("ZURREG_STORE", longStore.c_str());
    // The first round creates the store and the second replaces an existing one. Both words have
    // three letters, which is why round + 3 is the end of either.
    for (const char* round : {"one", "two"}) {
      SeedString(HKEY_CURRENT_USER, u"Software", u"round", std::u16string(round, round + 3));
      EndRegistrySession();
      EXPECT_NE(ReadWholeFile(longStore).find(std::string("\"round\"=\"") + round + "\""),
                std::string::npos);
    }
  }
  std::size_t locks = 0;
  for (const auto& entry : fs::directory_iterator(store.parent_path())) {
    const std::string name = entry.path().filename().string();
    EXPECT_LE(name.size(), 255u);
    if (name.ends_with(".lock")) ++locks;
  }
  // One lock for each of the seven lengths. If two long names were shortened to the same lock
  // name, there would be fewer.
  EXPECT_EQ(locks, 7u);
  // Seven stores and seven locks, so no temporary file is left over.
  EXPECT_EQ(std::distance(fs::directory_iterator(store.parent_path()), fs::directory_iterator()),
            14);
}

// Root over a folder that another user can write: the user's folder `user`
// beside `root-only`, which holds root's store and a file of root's.
class AnotherUsersFolderTest : public FileStoreTest {
 protected:
  void SetUp() override {
    // Skipping before the base class is set up means that its TearDown must not run either.
    // GoogleTest still calls TearDown after a skip, so that method makes the same check first.
    if (!RunningAsRoot()) GTEST_SKIP() << "only root can run as another user";
    FileStoreTest::SetUp();
    // The other user has to be able to pass through the temporary folder to reach its own folder
    // inside.
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    fs::create_directories(user);
    ASSERT_EQ(chown(user.c_str(), kOtherUser, kOtherGroup), 0);
    fs::create_directories(rootOnly);
    ASSERT_EQ(chmod(rootOnly.c_str(), 0700), 0);
    dir.WriteFile("root-only/registry.reg",
                  "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\RootsOwn]\n"
                  "\"secret\"=\"root's\"\n\n");
    dir.WriteFile("root-only/other", "root's file");
    // The state of root's folder before any session. Tests compare against it at the end to show
    // that nothing in there was added, changed or removed.
    outside = SnapshotOf(rootOnly);
  }
  void TearDown() override {
    if (!RunningAsRoot()) return;
    EndRegistrySession();
    FileStoreTest::TearDown();
  }

  void UseStore(const fs::path& file) { environment.emplace("ZURREG_STORE", file.c_str()); }

  // A store text of the user's.
  static std::string UsersStore() {
    return "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\UsersOwn]\n\n";
  }

  // One session of root's that reads the store and writes a change back; the
  // session's status, its message on standard error aside.
  LONG ChangeTheStoreAsRoot() {
    testing::internal::CaptureStderr();
    HKEY key = nullptr;
    const LONG status = CreateKey(HKEY_CURRENT_USER, u"Software\\ByRoot", &key);
    if (status == ERROR_SUCCESS) {
      // Root's own key would be visible here only if the session had loaded root's store by way of
      // the user's folder.
      EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, u"RootsOwn"));
      RegCloseKey(key);
    }
    EndRegistrySession();
    // Ends the capture and drops the text, since callers judge by the status and by the files.
    testing::internal::GetCapturedStderr();
    return status;
  }

  // Whether a file of the user's folder holds root's secret.
  bool UsersFolderHoldsRootsSecret() const {
    for (const auto& entry : fs::recursive_directory_iterator(user)) {
      // Links are left out because reading through one that points at root's store would find the
      // secret in its proper place. Only a copy in a real file counts.
      if (!entry.is_symlink() && entry.is_regular_file() &&
          ReadWholeFile(entry.path()).find("root's") != std::string::npos) {
        return true;
      }
    }
    return false;
  }

  // These paths depend on `dir` from the base class, which is constructed before them.
  const fs::path user = dir.Path() / "user";
  const fs::path rootOnly = dir.Path() / "root-only";
  std::map<std::string, std::string> outside;
};

TEST_F(AnotherUsersFolderTest, RootFollowsNoLinkThatTheUserCouldHavePlaced) {
  const struct {
    const char* attack;
    fs::path store;
    std::function<void()> prepare;  // as the user
  } cases[] = {
      {"a dangling link placed in advance", user / "registry.reg",
       [&] { fs::create_symlink(rootOnly / "new.reg", user / "registry.reg"); }},
      {"a link to root's store", user / "registry.reg",
       [&] { fs::create_symlink(rootOnly / "registry.reg", user / "registry.reg"); }},
      {"a folder on the way that is a link", user / "d" / "registry.reg",
       [&] { fs::create_symlink(rootOnly, user / "d"); }},
      {"a lock file that is a link", user / "registry.reg",
       [&] {
         dir.WriteFile("user/registry.reg", UsersStore());
         fs::create_symlink(rootOnly / "other", user / "registry.reg.lock");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.attack);
    ASSERT_TRUE(MakeOtherUsersFolder(user, c.prepare));
    UseStore(c.store);
    // Taken after the links are placed and over the whole temporary folder, so a refused session
    // may not leave even a lock or a temporary file, in the user's folder or in root's.
    const auto before = SnapshotOf(dir.Path());
    EXPECT_EQ(ChangeTheStoreAsRoot(), ERROR_BADDB);
    EXPECT_EQ(SnapshotOf(dir.Path()), before);
  }
  // Root's own link in the user's folder is no better: the user can change it.
  fs::remove_all(user / "registry.reg");
  // Clears what the last case left behind. Only the lock link goes, not root's file that it points
  // to.
  fs::remove_all(user / "registry.reg.lock");
  fs::create_symlink(rootOnly / "registry.reg", user / "registry.reg");
  UseStore(user / "registry.reg");
  EXPECT_EQ(ChangeTheStoreAsRoot(), ERROR_BADDB);
  EXPECT_EQ(SnapshotOf(rootOnly), outside);
}

TEST_F(AnotherUsersFolderTest, NoFolderIsMadeBelowADotDot) {
  // Joining paths does not resolve the "..", so the store's path really contains it. Resolving it
  // by text alone would give user/registry.reg, which is why the test also checks that no such
  // file appears.
  UseStore(user / "missing" / ".." / "registry.reg");
  EXPECT_EQ(ChangeTheStoreAsRoot(), ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(fs::exists(user / "missing"));
  EXPECT_FALSE(fs::exists(user / "registry.reg"));
  // Along the path as written, missing folders are made.
  UseStore(user / "made" / "registry.reg");
  EXPECT_EQ(ChangeTheStoreAsRoot(), ERROR_SUCCESS);
  EXPECT_TRUE(fs::exists(user / "made" / "registry.reg"));
}

TEST_F(AnotherUsersFolderTest, RootStillRegistersIntoTheUsersOwnStoreFile) {
  dir.WriteFile("user/registry.reg", UsersStore());
  // The text was written by root, so the file has to be handed to the user before it counts as the
  // user's own store.
  ASSERT_EQ(chown((user / "registry.reg").c_str(), kOtherUser, kOtherGroup), 0);
  UseStore(user / "registry.reg");
  EXPECT_EQ(ChangeTheStoreAsRoot(), ERROR_SUCCESS);
  const std::string text = ReadWholeFile(user / "registry.reg");
  // Both keys are present, so the user's content was loaded and root's change was added to it.
  EXPECT_NE(text.find("[HKEY_CURRENT_USER\\UsersOwn]"), std::string::npos);
  EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\ByRoot]"), std::string::npos);
  struct stat status {};
  ASSERT_EQ(stat((user / "registry.reg").c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, kOtherUser);
  EXPECT_EQ(SnapshotOf(rootOnly), outside);
}

TEST_F(AnotherUsersFolderTest, TheUsersOwnLinksStillWorkForTheUser) {
  // On the way, a folder the user may pass through but not list.
  const fs::path passage = dir.Path() / "passage";
  fs::create_directories(passage);
  // Mode 0711 lets others pass through to a name they know but not read the folder's list, so
  // opening each folder on the way for reading would fail here.
  ASSERT_EQ(chmod(passage.c_str(), 0711), 0);
  fs::rename(user, passage / "user");
  fs::create_symlink(passage / "user", user);
  const fs::path dotfiles = passage / "user" / "dotfiles";
  UseStore(passage / "user" / "state" / "registry.reg");
  const int status = RunAsOtherUser([&] {
    fs::create_directories(dotfiles);
    fs::create_directories(user / "state");
    // The link is dangling when the session starts, since dotfiles is still empty. The write-back
    // has to create the file there and leave the link alone.
    fs::create_symlink("../dotfiles/registry.reg", user / "state" / "registry.reg");
    if (CreateKey(HKEY_CURRENT_USER, u"Software\\ByTheUser") != ERROR_SUCCESS) return 1;
    // The session belongs to the other user's process, so it has to end there for the change to be
    // written with that user's rights.
    EndRegistrySession();
    return 0;
  });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(fs::is_symlink(user / "state" / "registry.reg"));
  EXPECT_NE(ReadWholeFile(dotfiles / "registry.reg").find("ByTheUser"), std::string::npos);
}

// Raced: the user swaps a folder of the store's path for a link to root's
// folder, and back, as fast as it can while root runs its sessions.
TEST_F(AnotherUsersFolderTest, AFolderSwappedForALinkMeanwhileLeadsRootNowhere) {
  fs::create_directories(user / "d");
  dir.WriteFile("user/d/registry.reg", UsersStore());
  fs::create_symlink(rootOnly, user / "x");
  fs::remove(rootOnly / "registry.reg");  // so that a wrong write-back would create one
  // Taken again because root's store was just removed, and the snapshot from SetUp still lists it.
  outside = SnapshotOf(rootOnly);
  ASSERT_EQ(chown((user / "d").c_str(), kOtherUser, kOtherGroup), 0);
  ASSERT_EQ(chown((user / "d" / "registry.reg").c_str(), kOtherUser, kOtherGroup), 0);
  // lchown changes the link itself, where chown would follow it and give root's folder to the
  // user.
  ASSERT_EQ(lchown((user / "x").c_str(), kOtherUser, kOtherGroup), 0);
  UseStore(user / "d" / "registry.reg");
  ProcessAsOtherUser swapper([&] {
    // RENAME_EXCHANGE swaps the two names in one step, so the path always exists and is either the
    // real folder or the link. The loop has no end of its own and runs until Stop is called.
    for (;;)
      renameat2(AT_FDCWD, (user / "d").c_str(), AT_FDCWD, (user / "x").c_str(), RENAME_EXCHANGE);
    return 0;
  });
  // The status is not checked, because a session may succeed or be refused depending on the moment
  // of the swap. What counts is that root's folder stays as it was.
  for (int round = 0; round < 300; ++round) ChangeTheStoreAsRoot();
  // The swapping stops before the final comparison, so the files are examined at rest.
  swapper.Stop();
  EXPECT_EQ(SnapshotOf(rootOnly), outside);
}

// Raced: the user swaps the store for a link to root's store, and back.
TEST_F(AnotherUsersFolderTest, AStoreSwappedForALinkMeanwhileShowsRootsStoreToNobody) {
  dir.WriteFile("user/registry.reg", UsersStore());
  fs::create_symlink(rootOnly / "registry.reg", user / "swapped");
  ASSERT_EQ(chown((user / "registry.reg").c_str(), kOtherUser, kOtherGroup), 0);
  ASSERT_EQ(lchown((user / "swapped").c_str(), kOtherUser, kOtherGroup), 0);
  UseStore(user / "registry.reg");
  ProcessAsOtherUser swapper([&] {
    for (;;) {
      // The same exchange for the store file itself: at any moment its name is either the user's
      // file or a link to root's store.
      renameat2(AT_FDCWD, (user / "registry.reg").c_str(), AT_FDCWD, (user / "swapped").c_str(),
                RENAME_EXCHANGE);
    }
    return 0;
  });
  for (int round = 0; round < 300; ++round) ChangeTheStoreAsRoot();
  swapper.Stop();
  // A session that read through the link would write root's keys back into the user's folder, so
  // the secret is searched for there as well as comparing root's folder.
  EXPECT_FALSE(UsersFolderHoldsRootsSecret());
  EXPECT_EQ(SnapshotOf(rootOnly), outside);
}

}  // namespace
