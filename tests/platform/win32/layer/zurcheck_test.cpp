// zurcheck, its Windows layer and the overlay included, run on the fake Windows machine: as
// an administrator and as a standard user, it plans what zurreg and zurunreg then do, and
// asks to write nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "registration/check_run.h"
#include "registration/program_arguments.h"
#include "support/plan_changes.h"
#include "support/registration_items.h"
#include "support/win32_layer/fake_machine.h"
#include "support/win32_layer/fresh_overlay.h"
#include "support/win32_layer/plan_entries.h"
#include "support/win32_layer/registered_machine.h"

namespace win32_fake {

void PrintTo(ProcessRights rights, std::ostream* out) {
  *out << (rights == ProcessRights::kAdministrator ? "Administrator" : "StandardUser");
}

}  // namespace win32_fake

namespace {

using win32_fake::ProcessRights;
using win32_layer::EarlierRuns;

using Entries = std::multiset<std::string>;

// The registry's keys and values but zurreg's journal, which zurcheck leaves out (the fake
// machine has HKEY_LOCAL_MACHINE\SOFTWARE, so HKEY_LOCAL_MACHINE\SOFTWARE\ZUR is the journal's).
Entries RegistryAsPlanEntries() {
  Entries entries = PlanEntries(win32_fake::RegistryEntries());
  std::erase_if(entries, [](const std::string& entry) {
    return entry.starts_with("HKEY_LOCAL_MACHINE\\SOFTWARE\\ZUR");
  });
  return entries;
}

Entries After(EarlierRuns runs) {
  win32_layer::SetUpShippedMachineAfter(runs);
  return RegistryAsPlanEntries();
}

Entries Without(const Entries& entries, const Entries& taken) {
  Entries rest;
  std::set_difference(entries.begin(), entries.end(), taken.begin(), taken.end(),
                      std::inserter(rest, rest.end()));
  return rest;
}

class Zurcheck : public win32_layer::ProgramTest,
                 public ::testing::WithParamInterface<ProcessRights> {
 protected:
  void TearDown() override {
    win32_layer::StartFreshOverlay();
    ProgramTest::TearDown();
  }

  // zurcheck's run on the machine as it stands, with the rights of the case: it leaves the
  // registry as it was, never asks to write to it, and keeps no key of its own open.
  int Check(RunDirection direction) {
    win32_fake::SetProcessRights(GetParam());
    const std::string before = win32_fake::RegistryText();
    const int status = RunCheck(direction);
    EXPECT_EQ(win32_fake::RegistryText(), before);
    EXPECT_EQ(win32_fake::RequestsToWrite(), std::vector<std::string>{});
    EXPECT_EQ(ProcessRegistryOverlay().OpenHandleCount(), 0u);
    EXPECT_EQ(win32_fake::AssociationChangeNotifications(), 0);
    return status;
  }
};

TEST_P(Zurcheck, OnAMachineWithNothingRegisteredPlansExactlyWhatZurregWrites) {
  const Entries registered = After(EarlierRuns::kZurreg);
  win32_layer::SetUpShippedMachine();
  const Entries before = RegistryAsPlanEntries();

  EXPECT_EQ(Check(RunDirection::kRegister), 2);

  const std::string plan = win32_fake::OutputText();
  EXPECT_TRUE(plan.ends_with("0 up to date, 31 would change, 0 failed\n")) << plan;
  EXPECT_EQ(PlanChanges(plan, '+'), Without(registered, before));
  EXPECT_EQ(PlanChanges(plan, '~'), Entries{});
  EXPECT_EQ(PlanChanges(plan, '-'), Entries{});
}

TEST_P(Zurcheck, AfterZurregEveryItemIsUpToDate) {
  win32_layer::SetUpShippedMachineAfter(EarlierRuns::kZurreg);

  EXPECT_EQ(Check(RunDirection::kRegister), 0);

  std::string expected;
  for (const char* item : kRegistrationItems) expected += std::string(item) + ": up to date\n";
  expected += "31 up to date, 0 would change, 0 failed\n";
  EXPECT_EQ(win32_fake::OutputText(), expected);
}

TEST_P(Zurcheck, UnregisterAfterZurregPlansExactlyWhatZurunregGivesBack) {
  const Entries unregistered = After(EarlierRuns::kZurregThenZurunreg);
  const Entries registered = After(EarlierRuns::kZurreg);

  EXPECT_EQ(Check(RunDirection::kUnregister), 2);

  const std::string plan = win32_fake::OutputText();
  EXPECT_TRUE(plan.ends_with("0 up to date, 31 would change, 0 failed\n")) << plan;
  EXPECT_EQ(PlanChanges(plan, '-'), Without(registered, unregistered));
  EXPECT_EQ(PlanChanges(plan, '+'), Entries{});
  EXPECT_EQ(PlanChanges(plan, '~'), Entries{});
}

// zurcheck refuses what the registry beneath it refuses, and Windows holds a key name with a
// line break, which the POSIX store cannot: here the item plans it as zurreg would write it.
TEST_P(Zurcheck, PlansAKeyNameThatWindowsHoldsAndTheStoreCouldNot) {
  win32_layer::SetUpShippedMachine();
  win32_layer::PutScript("ZURShellExt_Core", "HKCU { ZurNames { 'line\nbreak' = s 'x' } }\n");

  Check(RunDirection::kRegister);

  const std::string plan = win32_fake::OutputText();
  EXPECT_NE(plan.find("ZURShellExt_Core: 3 changes\n"
                      "  + HKEY_CURRENT_USER\\ZurNames\n"
                      "  + HKEY_CURRENT_USER\\ZurNames\\line\nbreak\n"),
            std::string::npos)
      << plan;
}

// The notes below an item: the extension's server missing on the machine, whether zurreg
// would write it or has; a change that lands in the user's own classes; a script that
// begins with a byte-order mark. None changes the exit status.
TEST_P(Zurcheck, NotesWhatSuccessfulCannotShow) {
  const std::string missingServer =
      "ZURShellExt_Core: up to date\n"
      "  note: C:\\Program Files\\ZUR\\ZURShellExt.dll does not exist: the shell extension is "
      "not installed, so Explorer shows no thumbnails\n";
  win32_layer::SetUpShippedMachineAfter(EarlierRuns::kZurreg);
  win32_fake::RemoveFile(win32_layer::kExtensionServer);
  EXPECT_EQ(Check(RunDirection::kRegister), 0);
  EXPECT_TRUE(win32_fake::OutputText().starts_with(missingServer)) << win32_fake::OutputText();

  win32_layer::StartFreshOverlay();
  win32_layer::SetUpShippedMachine();
  win32_fake::RemoveFile(win32_layer::kExtensionServer);
  win32_fake::SeedValue(win32_fake::Root::kCurrentUser, u"Software\\Classes\\.zur", u"",
                        win32_layer::StringValue(u"Other.Document"));
  win32_layer::PutScript("NativeDocument",
                         "\xEF\xBB\xBF" + win32_layer::ShippedScript("NativeDocument"));
  EXPECT_EQ(Check(RunDirection::kRegister), 1);
  const std::string plan = win32_fake::OutputText();
  EXPECT_NE(plan.find("  note: C:\\Program Files\\ZUR\\ZURShellExt.dll does not exist"),
            std::string::npos)
      << plan;
  EXPECT_NE(
      plan.find("  ~ HKEY_CLASSES_ROOT\\.zur  @ = \"UX.Document\" (was \"Other.Document\")\n"),
      std::string::npos)
      << plan;
  EXPECT_NE(
      plan.find("\"{6D3E2049-8323-4109-9F92-869E27357C61}\"\n"
                "  note: HKEY_CLASSES_ROOT\\.zur is this user's own key, "
                "HKEY_CURRENT_USER\\Software\\Classes\\.zur: its changes land there, for this "
                "user only\n"
                "NativeFileType (qor80)"),
      std::string::npos)
      << plan;
  EXPECT_NE(plan.find("NativeDocument (UX.Document): failed (ERROR 0x80020009)\n"
                      "  NativeDocument.rgs:1:1: "),
            std::string::npos)
      << plan;
  EXPECT_NE(plan.find("  note: NativeDocument.rgs begins with a UTF-8 byte-order mark, which a "
                      "script may not have: save it without one\n"),
            std::string::npos)
      << plan;
  EXPECT_EQ(plan.find("user only", plan.find("NativeFileType (qor80)")), std::string::npos) << plan;

  // Taking the registrations back needs no server.
  win32_layer::StartFreshOverlay();
  win32_layer::SetUpShippedMachineAfter(EarlierRuns::kZurreg);
  win32_fake::RemoveFile(win32_layer::kExtensionServer);
  EXPECT_EQ(Check(RunDirection::kUnregister), 2);
  EXPECT_EQ(win32_fake::OutputText().find("note:"), std::string::npos) << win32_fake::OutputText();
}

INSTANTIATE_TEST_SUITE_P(Rights, Zurcheck,
                         ::testing::Values(ProcessRights::kAdministrator,
                                           ProcessRights::kStandardUser),
                         [](const ::testing::TestParamInfo<ProcessRights>& info) {
                           return ::testing::PrintToString(info.param);
                         });

// An unattended deployment runs zurreg.exe < NUL (or zurunreg.exe < NUL) and takes zurcheck's
// exit status, run the same way, as the result: 0 done, 2 something still to do, 1 a failure;
// its summary is the last line of standard output.
struct Deployment {
  const char* name;
  std::optional<EarlierRuns> runs;  // none: nothing was installed
  RunDirection direction;
  bool brokenScript;
  int status;
  friend void PrintTo(const Deployment& deployment, std::ostream* out) { *out << deployment.name; }
};

class UnattendedDeployment : public win32_layer::ProgramTest,
                             public ::testing::WithParamInterface<Deployment> {
 protected:
  void TearDown() override {
    win32_layer::StartFreshOverlay();
    ProgramTest::TearDown();
  }
};

TEST_P(UnattendedDeployment, ZurchecksExitStatusIsTheResult) {
  const Deployment& deployment = GetParam();
  if (deployment.runs) win32_layer::SetUpShippedMachineAfter(*deployment.runs);
  if (deployment.brokenScript) win32_layer::PutScript("NativeDocument", "HKCR x");
  win32_fake::SetStandardInput(win32_fake::Input::kRedirectedFromFile, u"");

  EXPECT_EQ(RunCheck(deployment.direction), deployment.status);

  const std::string output = win32_fake::OutputText();
  const std::string summary = output.substr(output.rfind('\n', output.size() - 2) + 1);
  EXPECT_TRUE(summary.find(" up to date, ") != std::string::npos && summary.ends_with(" failed\n"))
      << output;
}

INSTANTIATE_TEST_SUITE_P(
    ExitStatus, UnattendedDeployment,
    ::testing::Values(
        Deployment{"Installed", EarlierRuns::kZurreg, RunDirection::kRegister, false, 0},
        Deployment{"NotInstalled", std::nullopt, RunDirection::kRegister, false, 2},
        Deployment{"InstalledWithABrokenScript", EarlierRuns::kZurreg, RunDirection::kRegister,
                   true, 1},
        Deployment{"Uninstalled", EarlierRuns::kZurregThenZurunreg, RunDirection::kUnregister,
                   false, 0},
        Deployment{"StillInstalled", EarlierRuns::kZurreg, RunDirection::kUnregister, false, 2},
        Deployment{"UninstalledWithABrokenScript", EarlierRuns::kZurregThenZurunreg,
                   RunDirection::kUnregister, true, 1}),
    [](const ::testing::TestParamInfo<Deployment>& info) { return std::string(info.param.name); });

// zurcheck's and zurunreg's command lines: the usage for --help and /?, a refusal for anything
// else, and in neither case a key or a script opened.
struct CommandLine {
  const char* name;
  const ProgramSyntax* syntax;
  std::vector<const char*> arguments;
  ArgumentsRequest request;
  friend void PrintTo(const CommandLine& line, std::ostream* out) { *out << line.name; }
};

class CommandLines : public win32_layer::ProgramTest,
                     public ::testing::WithParamInterface<CommandLine> {};

TEST_P(CommandLines, UsageTouchesNeitherRegistryNorScripts) {
  const CommandLine& line = GetParam();
  std::vector<const char*> argv = {"program"};
  argv.insert(argv.end(), line.arguments.begin(), line.arguments.end());

  const ArgumentsRequest request =
      ReadArguments(*line.syntax, static_cast<int>(argv.size()), argv.data());
  ASSERT_EQ(request, line.request);
  const int status = ShowUsage(*line.syntax, request);

  EXPECT_EQ(status, request == ArgumentsRequest::kHelp ? 0 : 1);
  EXPECT_EQ(win32_fake::OutputText(),
            request == ArgumentsRequest::kHelp ? std::string(line.syntax->usage) : "");
  EXPECT_EQ(win32_fake::KeyOpenings(), 0u);
  EXPECT_EQ(win32_fake::FileOpenings(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, CommandLines,
    ::testing::Values(
        CommandLine{"ZurunregHelp", &kZurunregSyntax, {"--help"}, ArgumentsRequest::kHelp},
        CommandLine{"ZurunregQuestionMark", &kZurunregSyntax, {"/?"}, ArgumentsRequest::kHelp},
        CommandLine{
            "ZurunregUnregister", &kZurunregSyntax, {"--unregister"}, ArgumentsRequest::kRefused},
        CommandLine{"ZurcheckHelp", &kZurcheckSyntax, {"--help"}, ArgumentsRequest::kHelp},
        CommandLine{"ZurcheckQuestionMark", &kZurcheckSyntax, {"/?"}, ArgumentsRequest::kHelp},
        CommandLine{"ZurcheckTwoArguments",
                    &kZurcheckSyntax,
                    {"--unregister", "/?"},
                    ArgumentsRequest::kRefused}),
    [](const ::testing::TestParamInfo<CommandLine>& info) { return std::string(info.param.name); });

}  // namespace
