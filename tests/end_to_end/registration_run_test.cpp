#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

#include "support/end_to_end/run_tool.h"
#include "support/registration_items.h"

namespace {

TEST(RegistrationRun, WithoutScriptsReportsEveryItemMissingAndEndsAtOnce) {
  const TempDir folder;
  const TempDir state;
  const ToolRun run = RunTool(folder.Path(), state.Path() / "registry.reg");

  EXPECT_EQ(run.output, ReportWithEveryItem("failed (ERROR 0x80070002)"));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.errorOutput, "");
}

// Another process that holds a script open without sharing, as a running
// zurreg does, makes every item of that script fail with a sharing violation.
TEST(RegistrationRun, AScriptHeldByAnotherProcessIsASharingViolation) {
  const TempDir folder;
  const TempDir state;
  const auto held = folder.WriteFile("NativeFileType.rgs", "");
  const int holder = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
  const ToolRun run = RunTool(folder.Path(), state.Path() / "registry.reg");
  ::close(holder);

  std::string expected;
  for (const std::string item : kRegistrationItems) {
    const bool isHeld = item.starts_with("NativeFileType");
    expected += "Registered " + item +
                (isHeld ? " failed (ERROR 0x80070020)\n" : " failed (ERROR 0x80070002)\n");
  }
  expected += "Press Enter to finish...";
  EXPECT_EQ(run.output, expected);
  EXPECT_EQ(run.status, 0);
}

// Both programs end their store session before they wait for the key: the
// store already holds the run's result, and no other run has to wait for it.
TEST(RegistrationRun, WhileAtThePromptTheStoreIsWrittenAndFree) {
  const TempDir folder;
  CopyShippedScripts(folder.Path());
  const TempDir finished;
  const auto finishedStore = finished.Path() / "registry.reg";
  const TempDir waiting;
  const auto waitingStore = waiting.Path() / "registry.reg";
  for (const Program program : {Program::kZurreg, Program::kZurunreg}) {
    ASSERT_EQ(RunTool(program, folder.Path(), finishedStore).status, 0);

    StartedTool run(program, folder.Path(), waitingStore, Input::kHeldOpen);
    ASSERT_TRUE(run.WaitForOutput("Press Enter to finish..."));
    EXPECT_EQ(ReadWholeFile(waitingStore), ReadWholeFile(finishedStore));
    const int lock = ::open((waitingStore.string() + ".lock").c_str(), O_RDWR | O_CLOEXEC);
    EXPECT_GE(lock, 0);
    EXPECT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0) << "the store is still held";
    ::close(lock);
    EXPECT_EQ(run.Finish().status, 0);
  }
}

}  // namespace
