// zurunreg run as a user runs it, with the shipped scripts: it gives back what
// zurreg changed, as zurreg's journal recorded it, and nothing else; without a
// journal it takes back what the scripts name.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "support/end_to_end/foreign_registry.h"
#include "support/end_to_end/run_tool.h"
#include "support/end_to_end/store_text.h"
#include "support/registration_items.h"

namespace {

const std::string kClassesRoot = "HKEY_CLASSES_ROOT";
const std::string kLocalMachine = "HKEY_LOCAL_MACHINE";

// The keys that the scripts mark NoRemove, as registration creates them in an
// empty registry: the only keys that an unregistration may leave behind.
std::set<std::string> SharedKeys() {
  std::set<std::string> keys = {kClassesRoot, kClassesRoot + "\\CLSID", kLocalMachine};
  std::string path = kLocalMachine;
  for (const char* level : {"SOFTWARE", "Microsoft", "Windows", "CurrentVersion"}) {
    path += std::string("\\") + level;
    keys.insert(path);
  }
  for (const char* below : {"\\PropertySystem", "\\PropertySystem\\PropertyHandlers",
                            "\\Shell Extensions", "\\Shell Extensions\\Approved"}) {
    keys.insert(path + below);
  }
  for (const char* documentClass : kDocumentClasses) {
    keys.insert(kClassesRoot + "\\" + documentClass);
    keys.insert(kClassesRoot + "\\" + documentClass + "\\ShellEx");
  }
  for (const char* extension : kStitchExtensions) {
    keys.insert(kClassesRoot + "\\." + extension);
    keys.insert(kClassesRoot + "\\." + extension + "\\ShellEx");
  }
  return keys;
}

class Unregistration : public ::testing::Test {
 protected:
  Unregistration() { CopyShippedScripts(folder.Path()); }

  ToolRun Run(Program program) { return RunTool(program, folder.Path(), StorePath()); }
  void Register() { ASSERT_EQ(Run(Program::kZurreg).output, ReportWithEveryItem("successful")); }
  void ExpectUnregistrationSucceeds() {
    const ToolRun run = Run(Program::kZurunreg);
    EXPECT_EQ(run.output, UnregistrationReportWithEveryItem("successful"));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errorOutput, "");
  }
  std::filesystem::path StorePath() const { return state.Path() / "registry.reg"; }
  std::string StoreText() const { return ReadWholeFile(StorePath()); }

  TempDir folder;
  TempDir state;
};

TEST(UnregistrationRun, WithoutScriptsReportsEveryItemMissingInReverseOrder) {
  const TempDir folder;
  const TempDir state;
  const ToolRun run = RunTool(Program::kZurunreg, folder.Path(), state.Path() / "registry.reg");

  EXPECT_EQ(run.output, UnregistrationReportWithEveryItem("failed (ERROR 0x80070002)"));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.errorOutput, "");
  EXPECT_FALSE(std::filesystem::exists(state.Path() / "registry.reg"));
}

// An empty registry comes back empty, and zurunreg needs no scripts for it.
// Registering again gives the very store of the first registration.
TEST_F(Unregistration, AfterRegistrationTheEmptyRegistryComesBack) {
  Register();
  const std::string registered = StoreText();
  const TempDir noScripts;
  const ToolRun run = RunTool(Program::kZurunreg, noScripts.Path(), StorePath());
  EXPECT_EQ(run.output, UnregistrationReportWithEveryItem("successful"));
  EXPECT_TRUE(ParseStoreText(StoreText()).empty()) << StoreText();

  Register();
  EXPECT_EQ(StoreText(), registered);
}

// Without the journal (removed by hand, or a registration made before there
// was one), the scripts' remove mode: of an empty registry only the empty
// shared keys stay.
TEST_F(Unregistration, AJournalRemovedByHandLeavesOnlyTheSharedKeysEmpty) {
  Register();
  state.WriteFile("registry.reg", StoreTextWithoutJournal(StoreText()));
  ExpectUnregistrationSucceeds();

  const StoreSections after = ParseStoreText(StoreText());
  std::set<std::string> keys;
  for (const auto& [key, lines] : after) {
    keys.insert(key);
    EXPECT_TRUE(lines.empty()) << "left values in " << key;
  }
  // The key that the journal stood in stays, as the person left it.
  EXPECT_EQ(keys.erase("HKEY_LOCAL_MACHINE\\SOFTWARE\\ZUR"), 1u);
  EXPECT_EQ(keys, SharedKeys());
}

TEST_F(Unregistration, AfterRegistrationOtherProgramsKeysAndValuesStayExactlyAsTheyWere) {
  ASSERT_TRUE(WriteForeignRegistry(StorePath()));
  const std::string before = StoreText();
  Register();
  ExpectUnregistrationSucceeds();
  EXPECT_EQ(StoreText(), before);
}

TEST_F(Unregistration, ASecondUnregistrationSucceedsAndChangesNothing) {
  ASSERT_TRUE(WriteForeignRegistry(StorePath()));
  Register();
  ExpectUnregistrationSucceeds();
  const std::string once = StoreText();

  ExpectUnregistrationSucceeds();
  EXPECT_EQ(StoreText(), once);
}

TEST_F(Unregistration, WhereNothingWasRegisteredItSucceedsAndChangesNothing) {
  ExpectUnregistrationSucceeds();
  EXPECT_FALSE(std::filesystem::exists(StorePath()));

  ASSERT_TRUE(WriteForeignRegistry(StorePath()));
  const std::string foreign = StoreText();
  ExpectUnregistrationSucceeds();
  EXPECT_EQ(StoreText(), foreign);
}

}  // namespace
