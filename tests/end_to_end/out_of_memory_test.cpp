// Runs whose memory runs out, under an address-space limit as `ulimit -v`
// sets one: an item that cannot get memory fails with E_OUTOFMEMORY, and the
// run still ends as every run does, its prompt last and status 0, with the
// store whole.

#include <gtest/gtest.h>

#include <cstddef>
#include <sstream>
#include <string>

#include "support/end_to_end/run_tool.h"
#include "support/end_to_end/store_text.h"
#include "support/registration_items.h"

namespace {

// The address sanitizer's shadow memory does not fit any such limit.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZURREG_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ZURREG_ADDRESS_SANITIZER 1
#endif

constexpr std::size_t kKilobyte = 1024;
const std::string kPrompt = "Press Enter to finish...";

class OutOfMemory : public ::testing::Test {
 protected:
  void SetUp() override {
#if defined(ZURREG_ADDRESS_SANITIZER)
    GTEST_SKIP() << "no address-space limit under the address sanitizer";
#endif
    CopyShippedScripts(folder.Path());
  }

  std::filesystem::path StorePath() const { return state.Path() / "registry.reg"; }

  TempDir folder;
  TempDir state;
};

// The shipped job needs far less than 64 MB of address space.
TEST_F(OutOfMemory, TheShippedJobFitsInSixtyFourMegabytes) {
  const ToolRun unlimited = RunTool(folder.Path(), StorePath());
  ASSERT_EQ(unlimited.output, ReportWithEveryItem("successful"));
  const std::string expected = ReadWholeFile(StorePath());
  std::filesystem::remove(StorePath());

  const ToolRun run = RunToolWithAddressSpace(folder.Path(), StorePath(), 64 * 1024 * kKilobyte);
  EXPECT_EQ(run.output, ReportWithEveryItem("successful"));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.errorOutput, "");
  EXPECT_EQ(ReadWholeFile(StorePath()), expected);
}

// A run that starts and ends with its prompt and status 0, each item either
// done or failed for want of memory, and the store either written back or,
// with a message on standard error, as it was.
void ExpectAnOrderlyEnd(const ToolRun& run, const std::string& before, const std::string& after) {
  EXPECT_EQ(run.status, 0);
  ASSERT_TRUE(run.output.ends_with(kPrompt)) << run.output << run.errorOutput;
  std::istringstream lines(run.output.substr(0, run.output.size() - kPrompt.size()));
  std::size_t items = 0;
  for (std::string line; std::getline(lines, line); ++items) {
    EXPECT_TRUE(line.ends_with(" successful") || line.ends_with(" failed (ERROR 0x8007000E)"))
        << line;
  }
  EXPECT_EQ(items, std::size(kRegistrationItems));
  if (!run.errorOutput.empty()) {
    // Only a write-back that failed speaks, and then the file is as it was.
    EXPECT_NE(run.errorOutput.find("could not be written"), std::string::npos) << run.errorOutput;
    EXPECT_EQ(after, before);
  }
}

// From a limit that leaves room to spare down to one where the program cannot
// even be loaded: every run that starts ends cleanly, whatever it ran out of.
// Below its runtime's own floor (the loader fails, status 127, or the C++
// runtime could not set up the room to throw even one exception and ends the
// process at the first failed allocation, before any output) a run has not
// started.
TEST_F(OutOfMemory, EveryRunThatStartsEndsWithItsPromptAndStatusZero) {
  const std::string before =
      "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Other]\n"
      "\"kept\"=dword:00000001\n\n";
  for (std::size_t limit = 16 * 1024; limit >= 4 * 1024; limit -= 16) {
    state.WriteFile("registry.reg", before);
    const ToolRun run = RunToolWithAddressSpace(folder.Path(), StorePath(), limit * kKilobyte);
    const bool runtimeGaveUp = run.status == 134 && run.output.empty() &&
                               run.errorOutput == "terminate called without an active exception\n";
    if (run.status == 127 || runtimeGaveUp) break;

    SCOPED_TRACE("limit " + std::to_string(limit) + " KB");
    const std::string after = ReadWholeFile(StorePath());
    ExpectAnOrderlyEnd(run, before, after);
    EXPECT_EQ(ParseStoreText(after).count("HKEY_CURRENT_USER\\Software\\Other"), 1u) << after;
  }
}

// A store of 17 MB under limits that hold it, or not quite.
TEST_F(OutOfMemory, ALargeStoreEndsInOrderToo) {
  std::string before = "Windows Registry Editor Version 5.00\n\n";
  for (std::size_t key = 0; before.size() < 17 * 1024 * kKilobyte; ++key) {
    before += "[HKEY_CURRENT_USER\\Software\\Big\\Key" + std::to_string(key) +
              "]\n\"value\"=\"some text of a value\"\n\n";
  }
  for (const std::size_t megabytes : {24, 32, 48}) {
    SCOPED_TRACE(std::to_string(megabytes) + " MB");
    state.WriteFile("registry.reg", before);
    const ToolRun run =
        RunToolWithAddressSpace(folder.Path(), StorePath(), megabytes * 1024 * kKilobyte);
    const std::string after = ReadWholeFile(StorePath());
    ExpectAnOrderlyEnd(run, before, after);
    EXPECT_NE(after.find("[HKEY_CURRENT_USER\\Software\\Big\\Key0]\n"), std::string::npos);
  }
}

}  // namespace
