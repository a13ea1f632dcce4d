// Runs started at once on one store take turns, each a whole session: every
// run's changes are in the store at the end, none overwritten by another's.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/end_to_end/run_tool.h"
#include "support/end_to_end/store_text.h"
#include "support/occurrences.h"
#include "support/temp_dir.h"

namespace {

TEST(ConcurrentRuns, RunsAtOnceKeepEveryRunsChanges) {
  constexpr int kRuns = 6;
  const TempDir state;
  const auto store = state.Path() / "registry.reg";
  // Each run's core script adds keys of its own, in several root blocks; the
  // other items find no script.
  std::vector<std::unique_ptr<TempDir>> folders;
  for (int run = 0; run < kRuns; ++run) {
    folders.push_back(std::make_unique<TempDir>());
    std::string script;
    for (int block = 0; block < 20; ++block) {
      script += "HKCU\n{\n  NoRemove Software\n  {\n    NoRemove ZurConcurrent\n    {\n      R" +
                std::to_string(run) + "K" + std::to_string(block) + " = s 'run " +
                std::to_string(run) + "'\n    }\n  }\n}\n";
    }
    folders.back()->WriteFile("ZURShellExt_Core.rgs", script);
  }

  std::vector<std::unique_ptr<StartedTool>> runs;
  for (const auto& folder : folders) {
    runs.push_back(
        std::make_unique<StartedTool>(Program::kZurreg, folder->Path(), store, Input::kAtEnd));
  }
  for (const auto& run : runs) {
    const ToolRun finished = run->Finish();
    EXPECT_EQ(finished.status, 0);
    EXPECT_NE(finished.output.find("Registered ZURShellExt_Core successful\n"), std::string::npos)
        << finished.output;
  }

  const StoreSections sections = ParseStoreText(ReadWholeFile(store));
  for (int run = 0; run < kRuns; ++run) {
    for (int block = 0; block < 20; ++block) {
      const std::string key = "HKEY_CURRENT_USER\\Software\\ZurConcurrent\\R" +
                              std::to_string(run) + "K" + std::to_string(block);
      const auto found = sections.find(key);
      ASSERT_NE(found, sections.end()) << key;
      EXPECT_EQ(found->second, std::vector<std::string>{"@=\"run " + std::to_string(run) + "\""})
          << key;
    }
  }
}

// Each run takes the store before its first item opens a script, so a run
// waiting for the store never holds a script that the running one needs.
TEST(ConcurrentRuns, RunsFromOneFolderTakeTurnsAsWholes) {
  constexpr int kRuns = 10;
  const TempDir state;
  const TempDir scripts;
  CopyShippedScripts(scripts.Path());
  std::vector<std::unique_ptr<StartedTool>> runs;
  for (int run = 0; run < kRuns; ++run) {
    runs.push_back(std::make_unique<StartedTool>(
        run % 2 == 0 ? Program::kZurreg : Program::kZurunreg, scripts.Path(),
        state.Path() / "registry.reg", Input::kAtEnd));
  }
  for (const auto& run : runs) {
    const ToolRun finished = run->Finish();
    EXPECT_EQ(finished.status, 0);
    EXPECT_EQ(Occurrences(finished.output, " successful\n"), 31u) << finished.output;
  }
}

// zurcheck opens the same scripts as the run beside it, each sharing nothing while it reads
// it: the one that finds a script held asks for it again, so no item of either fails.
TEST(ConcurrentRuns, ZurcheckBesideARunFromOneFolderFailsNoItem) {
  constexpr int kRounds = 6;
  constexpr int kChecksBesideEachRun = 3;
  const TempDir state;
  const auto store = state.Path() / "registry.reg";
  const TempDir scripts;
  CopyShippedScripts(scripts.Path());
  for (int round = 0; round < kRounds; ++round) {
    const Program program = round % 2 == 0 ? Program::kZurreg : Program::kZurunreg;
    StartedTool run(program, scripts.Path(), store, Input::kAtEnd);
    std::vector<std::unique_ptr<StartedTool>> checks;
    for (int check = 0; check < kChecksBesideEachRun; ++check) {
      const Arguments arguments = check % 2 == 0 ? Arguments{} : Arguments{"--unregister"};
      checks.push_back(std::make_unique<StartedTool>(Program::kZurcheck, scripts.Path(), store,
                                                     Input::kAtEnd, Environment{}, arguments));
    }
    const ToolRun finished = run.Finish();
    EXPECT_EQ(Occurrences(finished.output, " successful\n"), 31u) << finished.output;
    for (const auto& check : checks) {
      const ToolRun plan = check->Finish();
      EXPECT_NE(plan.status, 1) << plan.output;
      EXPECT_EQ(plan.output.find("failed ("), std::string::npos) << plan.output;
    }
  }
}

}  // namespace
