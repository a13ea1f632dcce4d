// The tool killed at any moment of a run leaves a store that the next run
// reads, and that next run, left to finish, gives exactly the store of a run
// that was never interrupted.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "end_to_end/support/run_tool.h"
#include "support/temp_dir.h"

namespace {

// Starts the tool with standard input and output at /dev/null.
pid_t StartTool(const std::filesystem::path& folder, const std::filesystem::path& store) {
  const pid_t child = ::fork();
  if (child == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    if (null < 0 || ::dup2(null, 0) < 0 || ::dup2(null, 1) < 0 || ::chdir(folder.c_str()) != 0 ||
        ::setenv("ZURREG_STORE", store.c_str(), 1) != 0) {
      ::_exit(127);
    }
    ::execl(ZURREG_BINARY, ZURREG_BINARY, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return child;
}

TEST(CrashRecovery, ARunKilledAnywhereIsMadeWholeByTheNextRun) {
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
    const pid_t tool = StartTool(folder.Path(), store);
    ASSERT_GT(tool, 0);
    std::this_thread::sleep_for(
        std::chrono::microseconds(std::uniform_int_distribution<int>(0, 40000)(random)));
    ::kill(tool, SIGKILL);
    ASSERT_EQ(::waitpid(tool, nullptr, 0), tool);

    const ToolRun next = RunTool(folder.Path(), store);
    EXPECT_EQ(next.status, 0);
    EXPECT_EQ(next.output.find("failed"), std::string::npos) << next.output;
    EXPECT_EQ(ReadWholeFile(store), clean) << "after a kill, try " << kill;
  }
}

}  // namespace
