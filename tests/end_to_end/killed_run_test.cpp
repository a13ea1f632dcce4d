// The tool killed at any moment of a run leaves the store as it was before the
// run or as the whole run leaves it, and the next run, left to finish, gives
// exactly the store of a run that was never interrupted.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "support/end_to_end/run_tool.h"
#include "support/temp_dir.h"

namespace {

TEST(KilledRun, ARunKilledAnywhereIsMadeWholeByTheNextRun) {
  const TempDir folder;
  CopyShippedScripts(folder.Path());
  const TempDir cleanState;
  // The uninterrupted run also gives the time a run takes, so that the kills
  // fall within runs: a run holds the store once and is over in milliseconds.
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(RunTool(folder.Path(), cleanState.Path() / "registry.reg").status, 0);
  const auto runTime = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - started);
  const std::string clean = ReadWholeFile(cleanState.Path() / "registry.reg");
  ASSERT_FALSE(clean.empty());

  std::mt19937 random(31);
  int killedRunning = 0;
  for (int kill = 0; kill < 20; ++kill) {
    const TempDir state;
    const std::filesystem::path store = state.Path() / "registry.reg";
    StartedTool tool(Program::kZurreg, folder.Path(), store, Input::kAtEnd);
    std::this_thread::sleep_for(std::chrono::microseconds(
        std::uniform_int_distribution<long long>(0, runTime.count())(random)));
    ASSERT_TRUE(tool.Kill());
    if (tool.Finish().status == 128 + SIGKILL) ++killedRunning;
    // Nothing of the run, or all of it.
    const std::string left = ReadWholeFile(store);
    EXPECT_TRUE(left.empty() || left == clean) << "a torn store after a kill, try " << kill;

    const ToolRun next = RunTool(folder.Path(), store);
    EXPECT_EQ(next.status, 0);
    EXPECT_EQ(next.output.find("failed"), std::string::npos) << next.output;
    EXPECT_EQ(ReadWholeFile(store), clean) << "after a kill, try " << kill;
  }
  EXPECT_GT(killedRunning, 0) << "every kill came after its run had ended";
}

}  // namespace
