/*
 * Runs single registration items against a folder without any usable script and compares the line
 * each prints on standard output. CoreItem and the other builders give the item, PerformItem runs
 * it in one direction, and the failure code in the line tells which script name was tried.
 */
#include "registration/registration_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/scoped_current_directory.h"
#include "support/standard_output.h"
#include "support/temp_dir.h"

namespace {

// A folder named like a script makes its items fail with access denied, so the
// line shows which script the item used.
TEST(RegistrationItems, PrintOneLineNamingTheScriptAndTheItem) {
  // The folder is declared before the directory change, so destruction in reverse order ends the
  // change first and removes the folder afterwards.
  const TempDir folder;
  std::filesystem::create_directory(folder.Path() / "StitchFileType.rgs");
  const ScopedCurrentDirectory inside(folder.Path());
  const struct {
    RegistrationItem item;
    RunDirection direction;
    std::string line;
  } cases[] = {
      {CoreItem(), RunDirection::kRegister,
       "Registered ZURShellExt_Core failed (ERROR 0x80070002)\n"},
      {DocumentClassItem(u"KD.Document.190"), RunDirection::kRegister,
       "Registered NativeDocument (KD.Document.190) failed (ERROR 0x80070002)\n"},
      {NativeFileTypeItem(u"qor80", u"KD.Document.190"), RunDirection::kRegister,
       "Registered NativeFileType (qor80) failed (ERROR 0x80070002)\n"},
      {StitchFileTypeItem(u"vp3"), RunDirection::kRegister,
       "Registered StitchFileType (vp3) failed (ERROR 0x80070005)\n"},
      {CoreItem(), RunDirection::kUnregister,
       "Unregistered ZURShellExt_Core failed (ERROR 0x80070002)\n"},
      {NativeFileTypeItem(u"wox", u"TelvarDigitizer.Document"), RunDirection::kUnregister,
       "Unregistered NativeFileType (wox) failed (ERROR 0x80070002)\n"},
      {StitchFileTypeItem(u"jpx"), RunDirection::kUnregister,
       "Unregistered StitchFileType (jpx) failed (ERROR 0x80070005)\n"},
  };
  for (const auto& c : cases) {
    // PerformItem must run inside the lambda, because its line is taken from standard output and
    // not from a return value.
    EXPECT_EQ(StandardOutputOf([&] { PerformItem(c.item, c.direction); }), c.line);
  }
}

}  // namespace
