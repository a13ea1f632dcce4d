#include <gtest/gtest.h>

#include <string>

#include "end_to_end/support/registration_items.h"
#include "end_to_end/support/run_tool.h"

namespace {

TEST(RegistrationRun, WithoutScriptsReportsEveryItemMissingAndEndsAtOnce) {
  const TempDir folder;
  const TempDir state;
  const ToolRun run = RunTool(folder.Path(), state.Path() / "registry.reg");

  EXPECT_EQ(run.output, ReportWithEveryItem("failed (ERROR 0x80070002)"));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.errorOutput, "");
}

}  // namespace
