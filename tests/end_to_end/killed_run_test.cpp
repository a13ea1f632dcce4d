// The tool killed at any moment of a run leaves a store that the next run
// reads, and that next run, left to finish, gives exactly the store of a run
// that was never interrupted.
#include <gtest/gtest.h>

#include <chrono>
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
  ASSERT_EQ(RunTool(folder.Path(), cleanState.Path() / "registry.reg").status, 0);
  const std::string clean = ReadWholeFile(cleanState.Path() / "registry.reg");
  ASSERT_FALSE(clean.empty());

  std::mt19937 random(31);
  for (int kill = 0; kill < 20; ++kill) {
    const TempDir state;
    const std::filesystem::path store = state.Path() / "registry.reg";
    StartedTool tool(Program::kZurreg, folder.Path(), store, Input::kAtEnd);
    std::this_thread::sleep_for(
        std::chrono::microseconds(std::uniform_int_distribution<int>(0, 40000)(random)));
    ASSERT_TRUE(tool.Kill());

    const ToolRun next = RunTool(folder.Path(), store);
    EXPECT_EQ(next.status, 0);
    EXPECT_EQ(next.output.find("failed"), std::string::npos) << next.output;
    EXPECT_EQ(ReadWholeFile(store), clean) << "after a kill, try " << kill;
  }
}

}  // namespace
