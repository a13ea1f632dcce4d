/*
 * Checks the line that reports one registration item, built by ReportLine from the direction, the
 * script's name, an optional detail and the result. The first test varies the item and the result,
 * the second the direction.
 */
#include "registration/report_line.h"

#include <gtest/gtest.h>

namespace {

// A null detail drops the parentheses together with their space. The code is printed as eight
// upper-case hex digits with leading zeros, so S_FALSE reads 0x00000001.
TEST(ReportLine, FormatsTheItemAndItsStatus) {
  const struct {
    LPCWSTR script;
    LPCWSTR detail;
    HRESULT result;
    std::u16string line;
  } cases[] = {
      {u"ZURShellExt_Core", nullptr, S_OK, u"Registered ZURShellExt_Core successful\n"},
      {u"ZURShellExt_Core", nullptr, E_NOTIMPL,
       u"Registered ZURShellExt_Core failed (ERROR 0x80004001)\n"},
      {u"NativeFileType", u"qor80", S_OK, u"Registered NativeFileType (qor80) successful\n"},
      {u"NativeDocument", u"KD.Document.190", S_OK,
       u"Registered NativeDocument (KD.Document.190) successful\n"},
      {u"StitchFileType", u"dst", DISP_E_EXCEPTION,
       u"Registered StitchFileType (dst) failed (ERROR 0x80020009)\n"},
      // Any result but exactly S_OK is a failure, positive ones included.
      {u"StitchFileType", u"pes", S_FALSE,
       u"Registered StitchFileType (pes) failed (ERROR 0x00000001)\n"},
      {u"StitchFileType", u"pes", 0x00ABCDEF,
       u"Registered StitchFileType (pes) failed (ERROR 0x00ABCDEF)\n"},
      // Texts pass unchanged, percent signs too.
      {u"Odd%s", u"%d", HRESULT_FROM_WIN32(2),
       u"Registered Odd%s (%d) failed (ERROR 0x80070002)\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReportLine(RunDirection::kRegister, c.script, c.detail, c.result), c.line);
  }
}

// The direction changes the first word alone; the detail, the null detail and the failure code are
// treated as for a registration.
TEST(ReportLine, UnregistrationSaysUnregistered) {
  EXPECT_EQ(ReportLine(RunDirection::kUnregister, u"StitchFileType", u"jpx", S_OK),
            u"Unregistered StitchFileType (jpx) successful\n");
  EXPECT_EQ(
      ReportLine(RunDirection::kUnregister, u"ZURShellExt_Core", nullptr, HRESULT_FROM_WIN32(2)),
      u"Unregistered ZURShellExt_Core failed (ERROR 0x80070002)\n");
}

}  // namespace
