// zurunreg, its Windows layer included, run on the fake Windows machine.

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

TEST_F(Zurunreg, TakesBackWhatZurregRegisteredAndTellsTheShellOnce) {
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

TEST_F(Zurunreg, ReadOnlyApprovedListFailsTheCoreItemOnly) {
  Register();
  win32_fake::SeedKey(Root::kLocalMachine, kApprovedList, win32_fake::KeyPermissions::kReadOnly);

  RunRegistration(RunDirection::kUnregister);

  std::string expected = UnregistrationReportWithEveryItem("successful");
  const std::string core = "Unregistered ZURShellExt_Core successful";
  expected.replace(expected.find(core), core.size(),
                   "Unregistered ZURShellExt_Core failed (ERROR 0x80070005)");
  EXPECT_EQ(OutputOfThisRun(), expected);
  EXPECT_TRUE(win32_fake::FindValue(Root::kLocalMachine, kApprovedList, kExtensionClass));
}

TEST_F(Zurunreg, WrongCurrentDirectoryFailsEveryItemAsNotFound) {
  Register();
  win32_fake::SetCurrentDirectory(u"C:\\Windows\\System32");
  const std::string before = win32_fake::RegistryText();

  RunRegistration(RunDirection::kUnregister);

  EXPECT_EQ(OutputOfThisRun(), UnregistrationReportWithEveryItem("failed (ERROR 0x80070002)"));
  EXPECT_EQ(win32_fake::RegistryText(), before);
}

}  // namespace
