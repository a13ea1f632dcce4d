/*
 * Checks the exact text shown for a planned registration run, compared as UTF-16 down to the line
 * ends. PlanLine renders one registry change, ItemPlan puts such lines or a failure under an
 * item's heading, and SummaryLine gives the totals. ValueChange builds a change below one fixed
 * key, with string data supplied by Utf16Bytes.
 */
#include "registration/check_plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/registry.h"

namespace {

// Low byte first, then a NUL unit, as a stored string has it: u"x" becomes 78 00 00 00. A
// supplementary character goes through as its two surrogate units.
std::vector<platform::BYTE> Utf16Bytes(std::u16string_view text) {
  std::vector<platform::BYTE> bytes;
  for (const char16_t unit : text) {
    bytes.push_back(static_cast<platform::BYTE>(unit & 0xFF));
    bytes.push_back(static_cast<platform::BYTE>(unit >> 8));
  }
  bytes.push_back(0);
  bytes.push_back(0);
  return bytes;
}

KeyChange ValueChange(ChangeKind kind, std::u16string name, platform::DWORD type,
                      std::vector<platform::BYTE> data) {
  KeyChange change;
  change.kind = kind;
  change.keyPath = u"HKEY_CLASSES_ROOT\\.zur";
  change.isValue = true;
  change.valueName = std::move(name);
  change.type = type;
  change.data = std::move(data);
  return change;
}

// Names and data in the store file's notation; characters beyond ASCII, a
// supplementary one too, come through whole.
TEST(CheckPlan, LinesUseTheStoreFilesNotation) {
  KeyChange changed = ValueChange(ChangeKind::kChanged, u"Content \"Type\"", platform::REG_SZ,
                                  Utf16Bytes(u"Gr\u00fc\u00dfe \U0001F600"));
  // The old value is shown from its own type and bytes: 0a 00 00 00 is read low byte first and
  // printed as dword:0000000a.
  changed.previousType = platform::REG_DWORD;
  changed.previousData = {0x0a, 0, 0, 0};
  // isValue keeps its default here, and the expected line ends after the path, without name or
  // data.
  KeyChange key;
  key.kind = ChangeKind::kRemoved;
  key.keyPath = u"HKEY_CLASSES_ROOT\\.zur\\Sub \u4e2d";

  const struct {
    KeyChange change;
    std::u16string line;
  } cases[] = {
      {key, u"  - HKEY_CLASSES_ROOT\\.zur\\Sub \u4e2d\n"},
      {ValueChange(ChangeKind::kCreated, u"", platform::REG_SZ, Utf16Bytes(u"C:\\x")),
       u"  + HKEY_CLASSES_ROOT\\.zur  @ = \"C:\\\\x\"\n"},
      {changed,
       u"  ~ HKEY_CLASSES_ROOT\\.zur  \"Content \\\"Type\\\"\" = \"Gr\u00fc\u00dfe \U0001F600\" "
       u"(was dword:0000000a)\n"},
      {ValueChange(ChangeKind::kRemoved, u"Bits", platform::REG_BINARY, {0x01, 0xff}),
       u"  - HKEY_CLASSES_ROOT\\.zur  \"Bits\" = hex:01,ff\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(PlanLine(c.change), c.line);
}

TEST(CheckPlan, TheHeadingCountsTheChangesAndAFailureSaysWhere) {
  const RegistrationItem item = {u"StitchFileType", u"dst", nullptr, u"dst"};
  const std::vector<KeyChange> one = {
      ValueChange(ChangeKind::kCreated, u"", platform::REG_SZ, Utf16Bytes(u"x"))};
  // Two equal changes suffice, since the heading counts list entries and switches to the plural at
  // two.
  const std::vector<KeyChange> two(2, one.front());
  EXPECT_EQ(ItemPlan(item, S_OK, {}, {}), u"StitchFileType (dst): up to date\n");
  EXPECT_EQ(ItemPlan(item, S_OK, {}, one),
            u"StitchFileType (dst): 1 change\n  + HKEY_CLASSES_ROOT\\.zur  @ = \"x\"\n");
  EXPECT_TRUE(ItemPlan(item, S_OK, {}, two).starts_with(u"StitchFileType (dst): 2 changes\n"));
  // The two numbers follow the script's name as :7:12: on a line of their own.
  EXPECT_EQ(ItemPlan(item, DISP_E_EXCEPTION, {7, 12, "expected a value type after '='"}, {}),
            u"StitchFileType (dst): failed (ERROR 0x80020009)\n"
            u"  StitchFileType.rgs:7:12: expected a value type after '='\n");
  // A failure outside the script's text has no position.
  EXPECT_EQ(ItemPlan(item, HRESULT_FROM_WIN32(2), {}, {}),
            u"StitchFileType (dst): failed (ERROR 0x80070002)\n");
  EXPECT_EQ(SummaryLine({27, 3, 1}), u"27 up to date, 3 would change, 1 failed\n");
}

}  // namespace
