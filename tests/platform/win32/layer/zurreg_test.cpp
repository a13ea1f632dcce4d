// zurreg, its Windows layer included, run on the fake Windows machine.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "registration/registration_run.h"
#include "support/registration_items.h"
#include "support/win32_layer/fake_machine.h"

namespace {

using win32_fake::Input;
using win32_fake::Output;
using win32_fake::Root;
using win32_layer::kApprovedList;
using win32_layer::kExtensionClass;
using win32_layer::StringValue;

const std::string kPrompt = "Press Enter to finish...";

std::string ReportWithoutPrompt(const std::string& report) {
  return report.substr(0, report.size() - kPrompt.size());
}

// The report of a run in which the core item, the first, ends with `status` and every other
// item succeeds.
std::string ReportWithCoreItem(const std::string& status) {
  std::string report = ReportWithEveryItem("successful");
  const std::string core = "Registered ZURShellExt_Core ";
  return report.replace(core.size(), std::string("successful").size(), status);
}

class Zurreg : public win32_layer::ProgramTest {};

// How the program is started: from a console, or with its output redirected to a file; the
// system may take a write in pieces either way.
struct Start {
  const char* name;
  Output output;
  std::size_t unitsPerWrite;
  Input input;
  std::u16string_view typed;

  friend void PrintTo(const Start& start, std::ostream* out) { *out << start.name; }
};

class ZurregStarted : public Zurreg, public ::testing::WithParamInterface<Start> {};

TEST_P(ZurregStarted, RegistersEveryItemAndTellsTheShellOnceBeforeThePrompt) {
  const Start& start = GetParam();
  win32_fake::SetStandardOutput(start.output, start.unitsPerWrite);
  win32_fake::SetStandardInput(start.input, start.typed);

  EXPECT_EQ(RunRegistration(RunDirection::kRegister), 0);

  const std::string report = ReportWithEveryItem("successful");
  EXPECT_EQ(win32_fake::OutputText(), report);
  EXPECT_EQ(win32_fake::AssociationChangeNotifications(), 1);
  EXPECT_EQ(win32_fake::OutputTextAtFirstNotification(), ReportWithoutPrompt(report));

  const std::u16string extension = u"CLSID\\" + std::u16string(kExtensionClass);
  EXPECT_EQ(win32_fake::FindValue(Root::kClassesRoot, extension + u"\\InprocServer32", u""),
            StringValue(u"C:\\Program Files\\ZUR\\ZURShellExt.dll"));
  EXPECT_EQ(win32_fake::FindValue(Root::kClassesRoot, extension, u"DisableProcessIsolation"),
            win32_layer::DwordValue(1));
  EXPECT_EQ(win32_fake::FindValue(Root::kLocalMachine, kApprovedList, kExtensionClass),
            StringValue(u"ZUR Embroidery Shell Extension"));
  EXPECT_EQ(
      win32_fake::FindValue(Root::kLocalMachine, kApprovedList, win32_layer::kForeignApproval),
      StringValue(u"Other previewer"));
  EXPECT_EQ(win32_fake::FindValue(Root::kClassesRoot, u".zur", u""), StringValue(u"UX.Document"));
  EXPECT_TRUE(win32_fake::HasKey(Root::kClassesRoot,
                                 u".dst\\ShellEx\\{E357FCCD-A995-4576-B01F-234630154E96}"));
}

INSTANTIATE_TEST_SUITE_P(
    Starts, ZurregStarted,
    ::testing::Values(
        Start{"Console", Output::kConsole, SIZE_MAX, Input::kConsoleInLineMode, u"\r\n"},
        Start{"ConsoleTakingFewUnitsAtATime", Output::kConsole, 7, Input::kConsoleInLineMode,
              u"\r\n"},
        Start{"RedirectedOutput", Output::kRedirectedToFile, SIZE_MAX, Input::kConsoleInLineMode,
              u"\r\n"},
        Start{"RedirectedOutputAndInput", Output::kRedirectedToFile, 5, Input::kRedirectedFromFile,
              u"\n"},
        Start{"NoStandardInput", Output::kRedirectedToFile, SIZE_MAX, Input::kNone, u""},
        // zurreg.exe < NUL in a console window, as a deployment runs it: never waits for a key.
        Start{"ConsoleWithInputFromNul", Output::kConsole, SIZE_MAX, Input::kRedirectedFromFile,
              u""}),
    [](const ::testing::TestParamInfo<Start>& info) { return std::string(info.param.name); });

// Without the right to write the approved list, the core item fails with access denied and
// every other item still registers.
TEST_F(Zurreg, ReadOnlyApprovedListFailsTheCoreItemOnly) {
  win32_fake::SeedKey(Root::kLocalMachine, kApprovedList, win32_fake::KeyPermissions::kReadOnly);

  RunRegistration(RunDirection::kRegister);

  EXPECT_EQ(win32_fake::OutputText(), ReportWithCoreItem("failed (ERROR 0x80070005)"));
  EXPECT_FALSE(win32_fake::FindValue(Root::kLocalMachine, kApprovedList, kExtensionClass));
}

// Where the journal cannot be written (here its parent key is read-only), the changes it
// would cover are refused: every item fails with access denied and the registry stays as it
// was, rather than changes landing that zurunreg could not give back.
TEST_F(Zurreg, AJournalThatCannotBeWrittenRefusesTheChangesItWouldCover) {
  win32_fake::SeedKey(Root::kLocalMachine, u"SOFTWARE\\ZUR",
                      win32_fake::KeyPermissions::kReadOnly);
  const std::string before = win32_fake::RegistryText();

  RunRegistration(RunDirection::kRegister);

  EXPECT_EQ(win32_fake::OutputText(), ReportWithEveryItem("failed (ERROR 0x80070005)"));
  EXPECT_EQ(win32_fake::RegistryText(), before);
}

// The script is opened without sharing: while another program holds it, its item fails with a
// sharing violation, and the others still register.
TEST_F(Zurreg, ScriptHeldByAnotherProgramFailsItsItemOnly) {
  win32_fake::HoldOpenElsewhere(std::u16string(win32_layer::kToolFolder) +
                                u"\\ZURShellExt_Core.rgs");

  RunRegistration(RunDirection::kRegister);

  EXPECT_EQ(win32_fake::OutputText(), ReportWithCoreItem("failed (ERROR 0x80070020)"));
}

// Another program that lets go of a script within two seconds (a virus scanner, the search
// indexer) holds no item up: the script is asked for again meanwhile. One that keeps it
// longer fails its item with the sharing violation after two seconds of the fake's clock.
TEST_F(Zurreg, AScriptHeldForAMomentIsAskedForAgain) {
  const std::u16string core = std::u16string(win32_layer::kToolFolder) + u"\\ZURShellExt_Core.rgs";
  win32_fake::HoldOpenElsewhereFor(core, 700);

  RunRegistration(RunDirection::kRegister);

  EXPECT_EQ(win32_fake::OutputText(), ReportWithEveryItem("successful"));
  EXPECT_GE(win32_fake::MillisecondsSlept(), 700u);
  EXPECT_LT(win32_fake::MillisecondsSlept(), 2000u);

  win32_layer::SetUpShippedMachine();
  win32_fake::HoldOpenElsewhere(core);

  RunRegistration(RunDirection::kRegister);

  EXPECT_EQ(win32_fake::OutputText(), ReportWithCoreItem("failed (ERROR 0x80070020)"));
  EXPECT_GE(win32_fake::MillisecondsSlept(), 2000u);
  EXPECT_LT(win32_fake::MillisecondsSlept(), 2200u);
}

// HKEY_CLASSES_ROOT is the merged view: a key that the user has in
// HKEY_CURRENT_USER\Software\Classes takes the values written to it, for that user only; a
// new key lands in the machine's classes even below a key that only the user has.
struct Landing {
  const char* name;
  std::u16string_view userKey;  // the key the user has before the run, or empty
  std::u16string_view writtenKey;
  Root landsIn;
  friend void PrintTo(const Landing& landing, std::ostream* out) { *out << landing.name; }
};

class ZurregLanding : public Zurreg, public ::testing::WithParamInterface<Landing> {};

TEST_P(ZurregLanding, KeysLandWhereTheMergedViewPutsThem) {
  const Landing& landing = GetParam();
  if (!landing.userKey.empty()) {
    win32_fake::SeedValue(Root::kCurrentUser,
                          u"Software\\Classes\\" + std::u16string(landing.userKey), u"Mark",
                          StringValue(u"the user's"));
  }

  RunRegistration(RunDirection::kRegister);

  ASSERT_EQ(win32_fake::OutputText(), ReportWithEveryItem("successful"));
  const std::u16string below = std::u16string(landing.writtenKey);
  const bool inUser = landing.landsIn == Root::kCurrentUser;
  EXPECT_EQ(win32_fake::FindValue(Root::kCurrentUser, u"Software\\Classes\\" + below, u"") !=
                std::nullopt,
            inUser);
  EXPECT_EQ(win32_fake::FindValue(Root::kLocalMachine, u"SOFTWARE\\Classes\\" + below, u"") !=
                std::nullopt,
            !inUser);
  EXPECT_TRUE(win32_fake::FindValue(Root::kClassesRoot, below, u""));
}

INSTANTIATE_TEST_SUITE_P(
    MergedView, ZurregLanding,
    ::testing::Values(Landing{"NothingOfTheUsers", u"", u".zur", Root::kLocalMachine},
                      Landing{"TheUsersExtensionKey", u".zur", u".zur", Root::kCurrentUser},
                      Landing{"TheUsersThumbnailHandler",
                              u".pes\\ShellEx\\{E357FCCD-A995-4576-B01F-234630154E96}",
                              u".pes\\ShellEx\\{E357FCCD-A995-4576-B01F-234630154E96}",
                              Root::kCurrentUser},
                      Landing{"ANewKeyBelowTheUsersKey", u".pes",
                              u".pes\\ShellEx\\{E357FCCD-A995-4576-B01F-234630154E96}",
                              Root::kLocalMachine}),
    [](const ::testing::TestParamInfo<Landing>& info) { return std::string(info.param.name); });

// The scripts are looked for in the current directory: elsewhere, every item is not found.
TEST_F(Zurreg, WrongCurrentDirectoryFailsEveryItemAsNotFound) {
  win32_fake::SetCurrentDirectory(u"C:\\Users\\Designer\\Downloads");
  const std::string before = win32_fake::RegistryText();

  RunRegistration(RunDirection::kRegister);

  EXPECT_EQ(win32_fake::OutputText(), ReportWithEveryItem("failed (ERROR 0x80070002)"));
  EXPECT_EQ(win32_fake::RegistryText(), before);
}

// A read may return fewer bytes than asked for: the whole script is still read and run.
TEST_F(Zurreg, ShortReadsStillRunTheWholeScript) {
  RunRegistration(RunDirection::kRegister);
  const std::string whole = win32_fake::RegistryText();
  win32_layer::SetUpShippedMachine();
  win32_fake::LimitBytesPerRead(3);

  RunRegistration(RunDirection::kRegister);

  EXPECT_EQ(win32_fake::OutputText(), ReportWithEveryItem("successful"));
  EXPECT_EQ(win32_fake::RegistryText(), whole);
}

// A read that fails part way through a big script, after pieces of it were converted, fails
// the item with the read's error, and none of the script runs.
TEST_F(Zurreg, AReadFailingPartWayFailsTheItemWithItsError) {
  constexpr std::uint32_t kReadFault = 30;  // ERROR_READ_FAULT
  const std::string script = win32_layer::ShippedScript("ZURShellExt_Core");
  win32_layer::PutScript("ZURShellExt_Core", script + std::string(300000, '\n'));
  win32_fake::FailReadsAfter(script.size() + 200000, kReadFault);

  RunRegistration(RunDirection::kRegister);

  EXPECT_EQ(win32_fake::OutputText(), ReportWithCoreItem("failed (ERROR 0x8007001E)"));
  EXPECT_EQ(win32_fake::FindValue(Root::kLocalMachine, kApprovedList, kExtensionClass),
            std::nullopt);
}

// A read that fails without naming an error ends the reading as the end of the file would:
// the script runs as far as it arrived, and what lies behind the failing read is never seen.
TEST_F(Zurreg, AReadFailingWithoutAnErrorRunsTheScriptAsFarAsItArrived) {
  const std::string script = win32_layer::ShippedScript("ZURShellExt_Core");
  win32_layer::PutScript("ZURShellExt_Core",
                         script + std::string(200000, '\n') + "not a root key {\n");
  win32_fake::FailReadsAfter(script.size() + 100000, 0);

  RunRegistration(RunDirection::kRegister);

  EXPECT_EQ(win32_fake::OutputText(), ReportWithEveryItem("successful"));
  EXPECT_NE(win32_fake::FindValue(Root::kLocalMachine, kApprovedList, kExtensionClass),
            std::nullopt);
}

// Where the thread's code page is UTF-8, a script's bytes convert to fewer units than there
// are bytes: the text ends after the converted units.
TEST_F(Zurreg, ScriptInAUtf8CodePageEndsWhereItsConvertedTextEnds) {
  win32_fake::SetThreadCodePage(win32_fake::ThreadCodePage::kUtf8);
  const std::string shipped = "ZUR Embroidery Shell Extension";
  const std::string translated =
      "ZUR Vorschau f\xC3\xBCr Stickdateien \xE2\x80\x93 \xC3\x84\xC3\x96\xC3\x9C";
  std::string script = win32_layer::ShippedScript("ZURShellExt_Core");
  for (std::size_t at; (at = script.find(shipped)) != std::string::npos;) {
    script.replace(at, shipped.size(), translated);
  }
  win32_layer::PutScript("ZURShellExt_Core", script);

  RunRegistration(RunDirection::kRegister);

  EXPECT_EQ(win32_fake::OutputText(), ReportWithEveryItem("successful"));
  EXPECT_EQ(win32_fake::FindValue(Root::kLocalMachine, kApprovedList, kExtensionClass),
            StringValue(u"ZUR Vorschau f\u00FCr Stickdateien \u2013 \u00C4\u00D6\u00DC"));
}

// The protected key names are compared as the registry compares names, whatever the user's
// language: in Turkish "Clsid" and "CLSID" differ as words, yet name the same key, and a
// ForceRemove of it leaves every other program's classes in place.
TEST_F(Zurreg, ForceRemoveOfAProtectedNameUnderATurkishUserLanguageKeepsTheKey) {
  win32_fake::SetUserLanguage(win32_fake::UserLanguage::kTurkish);
  const std::u16string foreignServer =
      u"CLSID\\{0F0F0F0F-0000-4000-8000-000000000002}\\InprocServer32";
  win32_fake::SeedValue(Root::kClassesRoot, foreignServer, u"", StringValue(u"other.dll"));
  win32_layer::PutScript("ZURShellExt_Core", "HKCR { ForceRemove Clsid { val Mark = s 'x' } }");

  RunRegistration(RunDirection::kRegister);

  EXPECT_EQ(win32_fake::OutputText(), ReportWithEveryItem("successful"));
  EXPECT_EQ(win32_fake::FindValue(Root::kClassesRoot, foreignServer, u""),
            StringValue(u"other.dll"));
  EXPECT_EQ(win32_fake::FindValue(Root::kClassesRoot, u"CLSID", u"Mark"), StringValue(u"x"));
}

// A variable's name in a script is compared with the defined names as the user's language
// compares words: in Turkish "%file_extension%" names no variable, since the capital of its
// i is İ, so every stitch item stops at an undefined variable; in English it is
// FILE_EXTENSION.
struct Language {
  const char* name;
  win32_fake::UserLanguage language;
  const char* stitchStatus;

  friend void PrintTo(const Language& language, std::ostream* out) { *out << language.name; }
};

class ZurregInLanguage : public Zurreg, public ::testing::WithParamInterface<Language> {};

TEST_P(ZurregInLanguage, VariableNameInOtherLettersIsTheUsersLanguagesWord) {
  win32_fake::SetUserLanguage(GetParam().language);
  win32_layer::PutScript("StitchFileType",
                         "HKCR { NoRemove .%file_extension% { val Mark = s 'x' } }");

  RunRegistration(RunDirection::kRegister);

  std::string report;
  for (const char* item : kRegistrationItems) {
    const bool stitch = std::string(item).starts_with("StitchFileType");
    report += std::string("Registered ") + item + " " +
              (stitch ? GetParam().stitchStatus : "successful") + "\n";
  }
  EXPECT_EQ(win32_fake::OutputText(), report + kPrompt);
  EXPECT_EQ(win32_fake::HasKey(Root::kClassesRoot, u".pes"),
            std::string(GetParam().stitchStatus) == "successful");
}

INSTANTIATE_TEST_SUITE_P(
    Languages, ZurregInLanguage,
    ::testing::Values(Language{"English", win32_fake::UserLanguage::kEnglish, "successful"},
                      Language{"Turkish", win32_fake::UserLanguage::kTurkish,
                               "failed (ERROR 0x80020009)"}),
    [](const auto& info) { return std::string(info.param.name); });

// What the user types at the prompt ends the run and reaches no other program: a line longer
// than two reads, and anything typed after it, is gone from the console input.
TEST_F(Zurreg, LineTypedAtThePromptIsTakenWhole) {
  const std::u16string line(600, u'y');
  win32_fake::SetStandardInput(Input::kConsoleInLineMode, line + u"\r\ndel *.*\r\n");

  RunRegistration(RunDirection::kRegister);

  EXPECT_EQ(win32_fake::PendingInput(), u"");
}

TEST_F(Zurreg, KeyPressedOutsideLineModeEndsTheRun) {
  win32_fake::SetStandardInput(Input::kConsoleKeys, u"x");

  RunRegistration(RunDirection::kRegister);

  EXPECT_EQ(win32_fake::PendingInput(), u"");
}

}  // namespace
