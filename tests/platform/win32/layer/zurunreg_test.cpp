// zurunreg, its Windows layer included, run on the fake Windows machine, after zurreg ran
// there with its journal.

#include <gtest/gtest.h>

#include <string>

#include "registration/registration_run.h"
#include "support/registration_items.h"
#include "support/win32_layer/fake_machine.h"

namespace {

using win32_fake::Output;
using win32_fake::Root;
using win32_layer::kApprovedList;
using win32_layer::kExtensionClass;

const std::u16string kExtensionKey = u"CLSID\\" + std::u16string(kExtensionClass);

class Zurunreg : public win32_layer::ProgramTest {
 protected:
  // The machine after a registration, with a console ready for the next run.
  void Register() {
    RunRegistration(RunDirection::kRegister);
    ASSERT_EQ(win32_fake::OutputText(), ReportWithEveryItem("successful"));
    ASSERT_TRUE(win32_fake::HasKey(Root::kClassesRoot, kExtensionKey));
    win32_fake::SetStandardOutput(Output::kConsole);
    win32_fake::SetStandardInput(win32_fake::Input::kConsoleInLineMode, u"\r\n");
  }

  std::string OutputOfThisRun() const {
    return win32_fake::OutputText().substr(ReportWithEveryItem("successful").size());
  }
};

// The registry without zurreg's journal and the key it stands in, as a person removes it in
// the registry editor.
std::string RegistryTextWithoutJournal() {
  std::string kept;
  const std::string text = win32_fake::RegistryText();
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    const std::string line = text.substr(start, end - start + 1);
    if (!line.starts_with("HKEY_LOCAL_MACHINE\\SOFTWARE\\ZUR")) kept += line;
    start = end + 1;
  }
  return kept;
}

TEST_F(Zurunreg, TakesBackWhatZurregRegisteredAndTellsTheShellOnce) {
  const std::string before = win32_fake::RegistryText();
  Register();

  EXPECT_EQ(RunRegistration(RunDirection::kUnregister), 0);

  EXPECT_EQ(OutputOfThisRun(), UnregistrationReportWithEveryItem("successful"));
  EXPECT_EQ(win32_fake::AssociationChangeNotifications(), 2);  // one per run
  EXPECT_FALSE(win32_fake::HasKey(Root::kClassesRoot, kExtensionKey));
  EXPECT_TRUE(win32_fake::HasKey(Root::kClassesRoot, u"CLSID"));
  EXPECT_FALSE(win32_fake::HasKey(Root::kClassesRoot, u".zur"));
  EXPECT_FALSE(win32_fake::FindValue(Root::kLocalMachine, kApprovedList, kExtensionClass));
  EXPECT_EQ(
      win32_fake::FindValue(Root::kLocalMachine, kApprovedList, win32_layer::kForeignApproval),
      win32_layer::StringValue(u"Other previewer"));
  EXPECT_EQ(win32_fake::RegistryText(), before);
}

TEST_F(Zurunreg, RedirectedOutputGetsTheReport) {
  Register();
  win32_fake::SetStandardOutput(Output::kRedirectedToFile, 5);
  win32_fake::SetStandardInput(win32_fake::Input::kRedirectedFromFile, u"\n");

  RunRegistration(RunDirection::kUnregister);

  EXPECT_EQ(win32_fake::OutputText(), UnregistrationReportWithEveryItem("successful"));
}

// zurunreg.exe < NUL in a console window, as a deployment runs it: never waits for a key.
TEST_F(Zurunreg, InputFromNulEndsWithoutWaiting) {
  Register();
  win32_fake::SetStandardInput(win32_fake::Input::kRedirectedFromFile, u"");

  EXPECT_EQ(RunRegistration(RunDirection::kUnregister), 0);

  EXPECT_EQ(OutputOfThisRun(), UnregistrationReportWithEveryItem("successful"));
}

// The journal keeps what could not be given back, and a second run finishes the job.
TEST_F(Zurunreg, ReadOnlyApprovedListFailsTheCoreItemOnlyUntilASecondRun) {
  const std::string before = win32_fake::RegistryText();
  Register();
  win32_fake::SeedKey(Root::kLocalMachine, kApprovedList, win32_fake::KeyPermissions::kReadOnly);

  RunRegistration(RunDirection::kUnregister);

  std::string expected = UnregistrationReportWithEveryItem("successful");
  const std::string core = "Unregistered ZURShellExt_Core successful";
  expected.replace(expected.find(core), core.size(),
                   "Unregistered ZURShellExt_Core failed (ERROR 0x80070005)");
  EXPECT_EQ(OutputOfThisRun(), expected);
  EXPECT_TRUE(win32_fake::FindValue(Root::kLocalMachine, kApprovedList, kExtensionClass));
  EXPECT_FALSE(win32_fake::HasKey(Root::kClassesRoot, u".zur"));
  EXPECT_TRUE(win32_fake::HasKey(Root::kLocalMachine, u"SOFTWARE\\ZUR\\Registration"));

  win32_fake::SeedKey(Root::kLocalMachine, kApprovedList, win32_fake::KeyPermissions::kFull);
  win32_fake::SetStandardOutput(Output::kConsole);
  win32_fake::SetStandardInput(win32_fake::Input::kConsoleInLineMode, u"\r\n");
  RunRegistration(RunDirection::kUnregister);
  EXPECT_TRUE(win32_fake::OutputText().ends_with(UnregistrationReportWithEveryItem("successful")));
  EXPECT_EQ(win32_fake::RegistryText(), before);
}

TEST_F(Zurunreg, WithAJournalNeedsNoScripts) {
  const std::string before = win32_fake::RegistryText();
  Register();
  win32_fake::SetCurrentDirectory(u"C:\\Windows\\System32");

  RunRegistration(RunDirection::kUnregister);

  EXPECT_EQ(OutputOfThisRun(), UnregistrationReportWithEveryItem("successful"));
  EXPECT_EQ(win32_fake::RegistryText(), before);
}

// Without a journal (removed by hand), the scripts' remove mode, which needs the scripts.
TEST_F(Zurunreg, WithoutAJournalTheWrongCurrentDirectoryFailsEveryItemAsNotFound) {
  Register();
  win32_fake::LoadRegistryText(RegistryTextWithoutJournal());
  win32_fake::SetCurrentDirectory(u"C:\\Windows\\System32");
  const std::string before = win32_fake::RegistryText();

  RunRegistration(RunDirection::kUnregister);

  EXPECT_EQ(OutputOfThisRun(), UnregistrationReportWithEveryItem("failed (ERROR 0x80070002)"));
  EXPECT_EQ(win32_fake::RegistryText(), before);
}

// A run stopped after each of its registry calls in turn, as if killed there, leaves a
// journal that covers every change that landed: zurunreg then gives back the machine.
TEST_F(Zurunreg, GivesBackTheMachineAfterARunStoppedAtAnyRegistryCall) {
  const std::string before = win32_fake::RegistryText();
  RunRegistration(RunDirection::kRegister);
  const std::size_t calls = win32_fake::RegistryCallsMade();
  ASSERT_GT(calls, 100u);
  for (std::size_t stop = 0; stop < calls; ++stop) {
    win32_layer::SetUpShippedMachine();
    win32_fake::StopRegistryAfter(stop);
    RunRegistration(RunDirection::kRegister);
    win32_fake::StopRegistryAfter(SIZE_MAX);
    win32_fake::SetStandardOutput(Output::kConsole);
    win32_fake::SetStandardInput(win32_fake::Input::kConsoleInLineMode, u"\r\n");
    RunRegistration(RunDirection::kUnregister);
    ASSERT_TRUE(win32_fake::OutputText().ends_with(UnregistrationReportWithEveryItem("successful")))
        << "stopped after " << stop << " of " << calls << " calls";
    ASSERT_EQ(win32_fake::RegistryText(), before)
        << "stopped after " << stop << " of " << calls << " calls";
    ASSERT_TRUE(win32_fake::Violations().empty()) << "stopped after " << stop;
    ASSERT_TRUE(win32_fake::Leaks().empty()) << "stopped after " << stop;
  }
}

}  // namespace
