// zurunreg run as a user runs it, with the shipped scripts: it takes back what
// zurreg registered, and nothing else.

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

// What an unregistration after a registration must leave of the registry
// `before`: every key exactly as it was, and beside them only shared keys,
// empty.
void ExpectOnlyWhatWasThere(const StoreSections& before, const StoreSections& after) {
  for (const auto& [key, lines] : before) {
    const auto kept = after.find(key);
    ASSERT_NE(kept, after.end()) << "lost " << key;
    EXPECT_EQ(kept->second, lines) << "changed values of " << key;
  }
  const std::set<std::string> shared = SharedKeys();
  for (const auto& [key, lines] : after) {
    if (before.contains(key)) continue;
    EXPECT_TRUE(shared.contains(key)) << "left behind " << key;
    EXPECT_TRUE(lines.empty()) << "left values in " << key;
  }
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

// Of an empty registry only the empty shared keys stay: the extension's class,
// its thumbnail handlers, the native extensions and their property handlers are
// gone. Registering again gives the very store of the first registration.
TEST_F(Unregistration, AfterRegistrationOnlyTheSharedKeysStayEmpty) {
  Register();
  const std::string registered = StoreText();
  ExpectUnregistrationSucceeds();

  const StoreSections after = ParseStoreText(StoreText());
  std::set<std::string> keys;
  for (const auto& [key, lines] : after) {
    keys.insert(key);
    EXPECT_TRUE(lines.empty()) << "left values in " << key;
  }
  EXPECT_EQ(keys, SharedKeys());

  Register();
  EXPECT_EQ(StoreText(), registered);
}

TEST_F(Unregistration, AfterRegistrationOtherProgramsKeysAndValuesStayExactlyAsTheyWere) {
  ASSERT_TRUE(WriteForeignRegistry(StorePath()));
  const StoreSections before = ParseStoreText(StoreText());
  Register();
  ExpectUnregistrationSucceeds();
  ExpectOnlyWhatWasThere(before, ParseStoreText(StoreText()));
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
