#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

#include "end_to_end/support/run_tool.h"

namespace {

const char* const kExpectedItems[] = {
    "ZURShellExt_Core",
    "NativeDocument (UX.Document)",
    "NativeDocument (KD.Document.190)",
    "NativeDocument (TelvarDigitizer.Document)",
    "NativeFileType (zur)",
    "NativeFileType (qor80)",
    "NativeFileType (qor70)",
    "NativeFileType (qor60)",
    "NativeFileType (qor50)",
    "NativeFileType (qor)",
    "NativeFileType (wox)",
    "StitchFileType (arx)",
    "StitchFileType (pes)",
    "StitchFileType (pec)",
    "StitchFileType (emd)",
    "StitchFileType (gnc)",
    "StitchFileType (hus)",
    "StitchFileType (shv)",
    "StitchFileType (vp3)",
    "StitchFileType (vip)",
    "StitchFileType (sew)",
    "StitchFileType (exp)",
    "StitchFileType (pcs)",
    "StitchFileType (pcd)",
    "StitchFileType (pcq)",
    "StitchFileType (pcm)",
    "StitchFileType (csd)",
    "StitchFileType (xxx)",
    "StitchFileType (dst)",
    "StitchFileType (jef)",
    "StitchFileType (jpx)",
};

TEST(RegistrationRun, WithoutScriptsReportsEveryItemMissingAndEndsAtOnce) {
  const TempDir folder;
  const TempDir state;
  const ToolRun run = RunTool(folder.Path(), state.Path() / "registry.reg");

  std::string expected;
  for (const char* item : kExpectedItems) {
    expected += std::string("Registered ") + item + " failed (ERROR 0x80070002)\n";
  }
  expected += "Press Enter to finish...";
  EXPECT_EQ(run.output, expected);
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
  for (const std::string item : kExpectedItems) {
    const bool isHeld = item.starts_with("NativeFileType");
    expected += "Registered " + item +
                (isHeld ? " failed (ERROR 0x80070020)\n" : " failed (ERROR 0x80070002)\n");
  }
  expected += "Press Enter to finish...";
  EXPECT_EQ(run.output, expected);
  EXPECT_EQ(run.status, 0);
}

}  // namespace
