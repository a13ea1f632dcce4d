#include "registration/registration_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "support/scoped_current_directory.h"
#include "support/standard_output.h"
#include "support/temp_dir.h"

namespace {

// A folder named like a script makes its items fail with access denied, so the
// line shows which script the item used.
TEST(RegistrationItems, PrintOneLineNamingTheScriptAndTheItem) {
  const TempDir folder;
  std::filesystem::create_directory(folder.Path() / "StitchFileType.rgs");
  const ScopedCurrentDirectory inside(folder.Path());
  const struct {
    std::function<void()> item;
    std::string line;
  } cases[] = {
      {[] { RegisterCore(); }, "Registered ZURShellExt_Core failed (ERROR 0x80070002)\n"},
      {[] { RegisterDocumentClass(u"KD.Document.190"); },
       "Registered NativeDocument (KD.Document.190) failed (ERROR 0x80070002)\n"},
      {[] { RegisterNativeFileType(u"qor80", u"KD.Document.190"); },
       "Registered NativeFileType (qor80) failed (ERROR 0x80070002)\n"},
      {[] { RegisterStitchFileType(u"vp3"); },
       "Registered StitchFileType (vp3) failed (ERROR 0x80070005)\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(StandardOutputOf(c.item), c.line);
}

}  // namespace
