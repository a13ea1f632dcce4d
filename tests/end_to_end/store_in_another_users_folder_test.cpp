// zurreg run by root over a store in a folder that another user can write: a
// link or lock file that the user could have placed refuses the store with one
// line on standard error, every item fails as for an unreadable store, and
// nothing anywhere is made or changed.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "support/end_to_end/run_tool.h"
#include "support/folder_snapshot.h"
#include "support/other_user.h"
#include "support/registration_items.h"

namespace {

namespace fs = std::filesystem;

TEST(StoreInAnotherUsersFolder, ALinkOrLockTheUserCouldHavePlacedRefusesTheStore) {
  if (!RunningAsRoot()) GTEST_SKIP() << "only root can run as another user";
  const TempDir folder;
  CopyShippedScripts(folder.Path());
  const TempDir dir;
  ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
  const fs::path user = dir.Path() / "user";
  const fs::path rootOnly = dir.Path() / "root-only";
  dir.WriteFile("root-only/registry.reg", "Windows Registry Editor Version 5.00\n\n");
  ASSERT_EQ(chmod(rootOnly.c_str(), 0700), 0);
  const fs::path store = user / "registry.reg";
  const struct {
    const char* attack;
    fs::path store;
    std::function<void()> prepare;  // as the user
    std::string reason;
  } cases[] = {
      {"a dangling link", store, [&] { fs::create_symlink(rootOnly / "new.reg", store); },
       "the symbolic link " + store.string() + " is in a folder that another user can write"},
      {"a folder that is a link", user / "d" / "registry.reg",
       [&] { fs::create_symlink(rootOnly, user / "d"); },
       "the symbolic link " + (user / "d").string() +
           " is in a folder that another user can write"},
      {"a lock file that is a link", store,
       [&] {
         dir.WriteFile("user/registry.reg", "Windows Registry Editor Version 5.00\n\n");
         fs::create_symlink(rootOnly / "registry.reg", store.string() + ".lock");
       },
       "the lock file " + store.string() + ".lock is a symbolic link"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.attack);
    ASSERT_TRUE(MakeOtherUsersFolder(user, c.prepare));
    const auto before = SnapshotOf(dir.Path());
    const ToolRun run = RunTool(folder.Path(), c.store);
    EXPECT_EQ(run.output, ReportWithEveryItem("failed (ERROR 0x800703F1)"));
    EXPECT_EQ(run.errorOutput, "zurreg: cannot read the registry store " + c.store.string() + ": " +
                                   c.reason + "\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(SnapshotOf(dir.Path()), before);
  }
}

}  // namespace
