// zurcheck run as a user runs it, with the shipped scripts: its plan lists what
// zurreg or zurunreg then does, and it leaves the store untouched.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

#include "support/end_to_end/foreign_registry.h"
#include "support/end_to_end/plan_text.h"
#include "support/end_to_end/run_tool.h"
#include "support/end_to_end/store_text.h"
#include "support/occurrences.h"
#include "support/registration_items.h"

namespace {

constexpr const char* kThumbnailHandler =
    "HKEY_CLASSES_ROOT\\.pes\\ShellEx\\{E357FCCD-A995-4576-B01F-234630154E96}";

class CheckRun : public ::testing::Test {
 protected:
  CheckRun() { CopyShippedScripts(folder.Path()); }

  // Every zurcheck run leaves the store byte for byte as it was, and its
  // modification time too.
  ToolRun Check(const Arguments& arguments = {}) {
    const StoreFileState before = StateOf(StorePath());
    ToolRun run = RunTool(Program::kZurcheck, arguments, folder.Path(), StorePath());
    EXPECT_TRUE(StateOf(StorePath()) == before) << "zurcheck changed the store";
    EXPECT_EQ(run.errorOutput, "");
    return run;
  }
  void Run(Program program) { ASSERT_EQ(RunTool(program, folder.Path(), StorePath()).status, 0); }
  std::filesystem::path StorePath() const { return state.Path() / "registry.reg"; }
  StoreSections Store() const { return ParseStoreText(ReadWholeFile(StorePath())); }

  TempDir folder;
  TempDir state;
};

TEST_F(CheckRun, OnAnEmptyRegistryListsExactlyWhatRegistrationWrites) {
  const ToolRun plan = Check();
  EXPECT_EQ(plan.status, 2);
  EXPECT_TRUE(plan.output.ends_with("0 up to date, 31 would change, 0 failed\n")) << plan.output;
  EXPECT_FALSE(std::filesystem::exists(StorePath()));

  Run(Program::kZurreg);
  EXPECT_EQ(PlanChanges(plan.output, '+'), KeysAndValues(WithoutJournal(Store())));
  EXPECT_TRUE(PlanChanges(plan.output, '~').empty());
  EXPECT_TRUE(PlanChanges(plan.output, '-').empty());
}

TEST_F(CheckRun, AfterRegistrationEveryItemIsUpToDate) {
  ASSERT_TRUE(WriteForeignRegistry(StorePath()));
  Run(Program::kZurreg);
  const ToolRun plan = Check();
  EXPECT_EQ(plan.status, 0);
  std::string expected;
  for (const char* item : kRegistrationItems) expected += std::string(item) + ": up to date\n";
  expected += "31 up to date, 0 would change, 0 failed\n";
  EXPECT_EQ(plan.output, expected);
}

TEST_F(CheckRun, AnotherProgramsThumbnailHandlerIsAChange) {
  Run(Program::kZurreg);
  ASSERT_TRUE(WriteThroughScript(StorePath(), R"(
HKCR { .pes { ShellEx { {E357FCCD-A995-4576-B01F-234630154E96} = s '{0F0F0F0F-0000-4000-8000-000000000001}' } } })"));
  const ToolRun plan = Check();
  EXPECT_EQ(plan.status, 2);
  EXPECT_NE(
      plan.output.find(std::string("StitchFileType (pes): 1 change\n  ~ ") + kThumbnailHandler +
                       "  @ = \"{6D3E2049-8323-4109-9F92-869E27357C61}\" (was "
                       "\"{0F0F0F0F-0000-4000-8000-000000000001}\")\n"),
      std::string::npos)
      << plan.output;
  EXPECT_TRUE(plan.output.ends_with("30 up to date, 1 would change, 0 failed\n")) << plan.output;
}

// The handler's class key is ForceRemove: registering deletes its tree and writes it
// anew, so what is left of an older version goes, and what is written again is no change.
TEST_F(CheckRun, ForceRemoveListsWhatRegistrationDeletesFromAnOlderVersion) {
  Run(Program::kZurreg);
  ASSERT_TRUE(WriteThroughScript(StorePath(), R"(
HKCR { CLSID { {6D3E2049-8323-4109-9F92-869E27357C61} {
  val OldSetting = d 3
  InprocServer32 { Legacy { val Mode = s 'x' } }
  Cache = s 'old' } } })"));
  const StoreSections before = Store();
  const ToolRun plan = Check();
  EXPECT_EQ(plan.status, 2);
  const auto removedLine = [](const std::string& below) {
    return "  - HKEY_CLASSES_ROOT\\CLSID\\{6D3E2049-8323-4109-9F92-869E27357C61}" + below + "\n";
  };
  EXPECT_NE(plan.output.find("ZURShellExt_Core: 5 changes\n" +
                             removedLine("  \"OldSetting\" = dword:00000003") +
                             removedLine("\\Cache") + removedLine("\\Cache  @ = \"old\"") +
                             removedLine("\\InprocServer32\\Legacy") +
                             removedLine("\\InprocServer32\\Legacy  \"Mode\" = \"x\"")),
            std::string::npos)
      << plan.output;

  Run(Program::kZurreg);
  EXPECT_EQ(PlanChanges(plan.output, '-'), Removed(before, Store()));
  EXPECT_EQ(PlanChanges(plan.output, '+'), Removed(Store(), before));
  EXPECT_TRUE(PlanChanges(plan.output, '~').empty());
}

// With zurreg's journal, the plan is what zurunreg gives back: the keys zurreg
// created go, other programs' keys stay, and nothing of the journal is listed.
TEST_F(CheckRun, UnregisterListsWhatUnregistrationGivesBack) {
  ASSERT_TRUE(WriteForeignRegistry(StorePath()));
  const StoreSections foreign = Store();
  Run(Program::kZurreg);
  const StoreSections registered = WithoutJournal(Store());
  const ToolRun plan = Check({"--unregister"});
  EXPECT_EQ(plan.status, 2);
  EXPECT_TRUE(plan.output.starts_with("StitchFileType (jpx): 4 changes\n")) << plan.output;
  for (const char* kept :
       {"HKEY_CLASSES_ROOT\\CLSID", "HKEY_CLASSES_ROOT\\.pes", "HKEY_CLASSES_ROOT\\.pes\\ShellEx",
        "HKEY_CLASSES_ROOT\\KD.Document.190"}) {
    EXPECT_FALSE(PlanChanges(plan.output, '-').contains(kept)) << kept;
  }
  EXPECT_EQ(plan.output.find("ZUR\\Registration"), std::string::npos) << plan.output;

  Run(Program::kZurunreg);
  EXPECT_EQ(Store(), foreign);
  EXPECT_EQ(PlanChanges(plan.output, '-'), Removed(registered, Store()));
  EXPECT_TRUE(PlanChanges(plan.output, '+').empty());
  EXPECT_TRUE(PlanChanges(plan.output, '~').empty());
  EXPECT_EQ(Check({"--unregister"}).status, 0);
}

TEST_F(CheckRun, ABrokenScriptNamesItsLineAndColumn) {
  std::string script = ShippedScript("StitchFileType.rgs");
  const std::size_t clause = script.find("= s '{6D3E");
  ASSERT_NE(clause, std::string::npos);
  script.replace(clause, 3, "= x");
  folder.WriteFile("StitchFileType.rgs", script);

  const ToolRun plan = Check();
  EXPECT_EQ(plan.status, 1);
  // Line 7 after three tabs and the 38 characters of the handler's class, " = ".
  EXPECT_NE(plan.output.find("StitchFileType (arx): failed (ERROR 0x80020009)\n"
                             "  StitchFileType.rgs:7:45: expected a value type after '='\n"),
            std::string::npos)
      << plan.output;
  EXPECT_TRUE(plan.output.ends_with("0 up to date, 11 would change, 20 failed\n")) << plan.output;
}

// A script saved with a UTF-8 byte-order mark fails at its first character; zurcheck says why.
TEST_F(CheckRun, AScriptWithAByteOrderMarkSaysSo) {
  folder.WriteFile("NativeFileType.rgs", "\xEF\xBB\xBF" + ShippedScript("NativeFileType.rgs"));

  const ToolRun plan = Check();
  EXPECT_EQ(plan.status, 1);
  EXPECT_NE(plan.output.find("NativeFileType (zur): failed (ERROR 0x80020009)\n"
                             "  NativeFileType.rgs:1:1: "),
            std::string::npos)
      << plan.output;
  EXPECT_EQ(Occurrences(plan.output,
                        "  note: NativeFileType.rgs begins with a UTF-8 byte-order mark, "
                        "which a script may not have: save it without one\n"),
            7u)
      << plan.output;
  EXPECT_EQ(Occurrences(plan.output, "note:"), 7u) << plan.output;
}

// The root blocks before the one that fails stay written, so a failed item
// still lists them.
TEST_F(CheckRun, AFailedItemListsWhatItsEarlierRootBlocksWrite) {
  folder.WriteFile("StitchFileType.rgs", ShippedScript("StitchFileType.rgs") + "\nHKCU x\n");

  const ToolRun plan = Check();
  EXPECT_EQ(plan.status, 1);
  EXPECT_NE(plan.output.find("StitchFileType (arx): failed (ERROR 0x80020009)\n"),
            std::string::npos)
      << plan.output;
  EXPECT_TRUE(plan.output.ends_with("0 up to date, 11 would change, 20 failed\n")) << plan.output;

  Run(Program::kZurreg);
  EXPECT_EQ(PlanChanges(plan.output, '+'), KeysAndValues(WithoutJournal(Store())));
}

// zurcheck refuses what the registry beneath it refuses: the store file has no
// line for a key name with a line break, so zurreg's item fails, and so does
// zurcheck's, with the same status. The value name, the same.
TEST_F(CheckRun, ANameTheStoreCannotHoldFailsTheItemAsInZurreg) {
  for (const char* script : {"HKCU { ZurNames { 'line\nbreak' = s 'x' } }\n",
                             "HKCU { ZurNames { val 'line\nbreak' = s 'x' } }\n"}) {
    SCOPED_TRACE(script);
    folder.WriteFile("ZURShellExt_Core.rgs", script);
    const ToolRun plan = Check();
    EXPECT_EQ(plan.status, 1);
    EXPECT_NE(plan.output.find("ZURShellExt_Core: failed (ERROR 0x80070057)\n"), std::string::npos)
        << plan.output;
    const ToolRun run = RunTool(folder.Path(), StorePath());
    EXPECT_NE(run.output.find("Registered ZURShellExt_Core failed (ERROR 0x80070057)\n"),
              std::string::npos)
        << run.output;
  }
}

// A run that holds the store (its lock) does not hold zurcheck up.
TEST_F(CheckRun, DoesNotWaitForARunThatHoldsTheStore) {
  Run(Program::kZurreg);
  const std::filesystem::path lockPath = StorePath().string() + ".lock";
  const int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);
  StartedTool check(Program::kZurcheck, folder.Path(), StorePath(), Input::kAtEnd);
  EXPECT_TRUE(check.WaitForOutput("31 up to date, 0 would change, 0 failed\n"));
  ::close(lock);
  EXPECT_EQ(check.Finish().status, 0);
}

}  // namespace
