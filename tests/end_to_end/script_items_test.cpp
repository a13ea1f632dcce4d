// Each kind of item, run through the binary with small scripts of our own, as
// seen in its report lines and in the store file it leaves.

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/end_to_end/run_tool.h"
#include "support/end_to_end/store_text.h"
#include "support/registration_items.h"

namespace {

bool Holds(const StoreSections& store, const std::string& key, const std::string& line) {
  const auto section = store.find(key);
  return section != store.end() &&
         std::find(section->second.begin(), section->second.end(), line) != section->second.end();
}

// The report when the items whose line begins with `prefix` end with `status`
// and every other item finds no script.
std::string ReportWhere(const std::string& prefix, const std::string& status) {
  std::string report;
  for (const std::string item : kRegistrationItems) {
    report += "Registered " + item + " " +
              (item.starts_with(prefix) ? status : "failed (ERROR 0x80070002)") + "\n";
  }
  return report + "Press Enter to finish...";
}

class ScriptItems : public ::testing::Test {
 protected:
  ToolRun Run() { return RunTool(folder.Path(), StorePath()); }
  std::filesystem::path StorePath() const { return state.Path() / "registry.reg"; }
  StoreSections Store() const { return ParseStoreText(ReadWholeFile(StorePath())); }

  TempDir folder;
  TempDir state;
};

TEST_F(ScriptItems, EachKindWritesWithItsOwnVariables) {
  folder.WriteFile("ZURShellExt_Core.rgs",
                   "HKCU { Zurreg { Core = s 'core' { val Number = d 42 val Bytes = b 0aFf } } }");
  folder.WriteFile("NativeDocument.rgs",
                   "HKCU { Zurreg { Classes { %DOCUMENT_CLASS% = s '%DOCUMENT_CLASS%' } } }");
  folder.WriteFile("NativeFileType.rgs",
                   "HKCU { Zurreg { Types { .%FILE_EXTENSION% = s '%DOCUMENT_CLASS%' } } }");
  folder.WriteFile(
      "StitchFileType.rgs",
      "HKCU { Zurreg { Stitch { val %FILE_EXTENSION% = s '100%% %FILE_EXTENSION%' } } }");

  const ToolRun run = Run();
  EXPECT_EQ(run.output, ReportWithEveryItem("successful"));
  EXPECT_EQ(run.status, 0);

  const StoreSections store = Store();
  const std::string zurreg = "HKEY_CURRENT_USER\\Zurreg\\";
  EXPECT_TRUE(Holds(store, zurreg + "Core", "@=\"core\""));
  EXPECT_TRUE(Holds(store, zurreg + "Core", "\"Number\"=dword:0000002a"));
  EXPECT_TRUE(Holds(store, zurreg + "Core", "\"Bytes\"=hex:0a,ff"));
  EXPECT_TRUE(Holds(store, zurreg + "Classes\\KD.Document.190", "@=\"KD.Document.190\""));
  EXPECT_TRUE(Holds(store, zurreg + "Types\\.qor80", "@=\"KD.Document.190\""));
  EXPECT_TRUE(Holds(store, zurreg + "Types\\.wox", "@=\"TelvarDigitizer.Document\""));
  for (const std::string extension : kStitchExtensions) {
    EXPECT_TRUE(Holds(store, zurreg + "Stitch", "\"" + extension + "\"=\"100% " + extension + "\""))
        << extension;
  }
}

// A run whose keys are there already and whose values they already hold
// changes nothing, so it leaves the file itself alone: the same inode, and
// the modification time it was given after the first run.
TEST_F(ScriptItems, ARunThatChangesNothingLeavesTheStoreFileAlone) {
  folder.WriteFile("ZURShellExt_Core.rgs",
                   "HKCU { NoRemove Zurreg { Core = s 'core' { val Number = d 42 } } }");
  ASSERT_EQ(Run().output, ReportWhere("ZURShellExt_Core", "successful"));
  const std::string first = ReadWholeFile(StorePath());
  const timespec past[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, StorePath().c_str(), past, 0), 0);
  struct stat before {};
  ASSERT_EQ(::stat(StorePath().c_str(), &before), 0);

  EXPECT_EQ(Run().output, ReportWhere("ZURShellExt_Core", "successful"));
  EXPECT_EQ(ReadWholeFile(StorePath()), first);
  struct stat after {};
  ASSERT_EQ(::stat(StorePath().c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

// Stitch items define no document class, so a script that names it fails in
// its expansion, item after item, and writes nothing.
TEST_F(ScriptItems, AStitchScriptNamingTheDocumentClassFailsEveryStitchItem) {
  folder.WriteFile("StitchFileType.rgs", "HKCU { .%FILE_EXTENSION% = s '%DOCUMENT_CLASS%' }");

  const ToolRun run = Run();
  EXPECT_EQ(run.output, ReportWhere("StitchFileType", "failed (ERROR 0x80020009)"));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(Store().count("HKEY_CURRENT_USER\\.pes"), 0u);
}

// A root block that fails is taken back; the root blocks before it stay.
// (The failure is one that only writing meets, so the rollback runs through.)
TEST_F(ScriptItems, AFailedRootBlockIsRolledBackAndTheEarlierOneStays) {
  folder.WriteFile(
      "ZURShellExt_Core.rgs",
      "HKCU { Kept = s 'first' }\n"
      "HKCU { RolledBack { val Written = s 'x' Inner { } val Broken = z 'no such type' } }");

  const ToolRun run = Run();
  EXPECT_EQ(run.output, ReportWhere("ZURShellExt_Core", "failed (ERROR 0x80020009)"));
  const StoreSections store = Store();
  EXPECT_TRUE(Holds(store, "HKEY_CURRENT_USER\\Kept", "@=\"first\""));
  EXPECT_EQ(store.count("HKEY_CURRENT_USER\\RolledBack"), 0u);
  EXPECT_EQ(store.count("HKEY_CURRENT_USER\\RolledBack\\Inner"), 0u);
}

// A store file the tool cannot read is never overwritten: every item that
// reaches the registry fails, the file keeps every byte, and standard error
// says once which line of it is wrong and why.
TEST_F(ScriptItems, AnUnreadableStoreFailsEveryItemAndStaysAsItWas) {
  CopyShippedScripts(folder.Path());
  const std::string damaged =
      "Windows Registry Editor Version 5.00\n\n[HKEY_CLASSES_ROOT\\.zur]\n@=\"a\"\n@=";
  state.WriteFile("registry.reg", damaged);
  const std::string message = "cannot read the registry store " + StorePath().string() +
                              ": line 5: a value that is neither a quoted text, a dword nor hex "
                              "bytes\n";

  const ToolRun run = Run();
  EXPECT_EQ(run.output, ReportWithEveryItem("failed (ERROR 0x800703F1)"));
  EXPECT_EQ(run.errorOutput, "zurreg: " + message);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(ReadWholeFile(StorePath()), damaged);

  const ToolRun unregistration = RunTool(Program::kZurunreg, folder.Path(), StorePath());
  EXPECT_EQ(unregistration.output,
            UnregistrationReportWithEveryItem("failed (ERROR 0x800703F1)"));
  EXPECT_EQ(unregistration.errorOutput, "zurunreg: " + message);
  EXPECT_EQ(ReadWholeFile(StorePath()), damaged);
}

}  // namespace
