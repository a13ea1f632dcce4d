// The tool's real job: the shipped scripts, run as a user runs them, against a
// fresh store.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/end_to_end/foreign_registry.h"
#include "support/end_to_end/run_tool.h"
#include "support/end_to_end/store_text.h"
#include "support/registration_items.h"

namespace {

const std::string kExtensionClass = "{6D3E2049-8323-4109-9F92-869E27357C61}";
const std::string kThumbnailHandler = "{E357FCCD-A995-4576-B01F-234630154E96}";
const std::string kClassesRoot = "HKEY_CLASSES_ROOT\\";
const std::string kCurrentVersion =
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\";

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Every value line that `key` must hold, whatever else it holds.
void ExpectValues(const StoreSections& store, const std::string& key,
                  const std::vector<std::string>& lines) {
  const auto section = store.find(key);
  ASSERT_NE(section, store.end()) << "missing key " << key;
  for (const std::string& line : lines) {
    EXPECT_NE(std::find(section->second.begin(), section->second.end(), line),
              section->second.end())
        << key << " lacks " << line;
  }
}

class ShippedScripts : public ::testing::Test {
 protected:
  ShippedScripts() { CopyShippedScripts(folder.Path()); }

  ToolRun Run() { return RunTool(folder.Path(), StorePath()); }
  std::filesystem::path StorePath() const { return state.Path() / "registry.reg"; }

  TempDir folder;
  TempDir state;
};

TEST_F(ShippedScripts, RegisterEveryItem) {
  const ToolRun run = Run();
  EXPECT_EQ(run.output, ReportWithEveryItem("successful"));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.errorOutput, "");

  const StoreSections store = ParseStoreText(ReadWholeFile(StorePath()));
  const std::string handler = "@=" + Quoted(kExtensionClass);

  const std::string extensionKey = kClassesRoot + "CLSID\\" + kExtensionClass;
  ExpectValues(store, extensionKey, {"@=\"ZUR Embroidery Shell Extension\""});
  ExpectValues(
      store, extensionKey + "\\InprocServer32",
      {"@=\"C:\\\\Program Files\\\\ZUR\\\\ZURShellExt.dll\"", "\"ThreadingModel\"=\"Apartment\""});
  ExpectValues(store, kCurrentVersion + "Shell Extensions\\Approved",
               {Quoted(kExtensionClass) + "=\"ZUR Embroidery Shell Extension\""});

  for (const char* documentClass : kDocumentClasses) {
    ExpectValues(store, kClassesRoot + documentClass, {"@=\"ZUR Embroidery Design\""});
    ExpectValues(store, kClassesRoot + documentClass + "\\ShellEx\\" + kThumbnailHandler,
                 {handler});
  }
  for (const NativeType& type : kNativeTypes) {
    const std::string dotted = std::string(".") + type.extension;
    ExpectValues(store, kClassesRoot + dotted, {"@=" + Quoted(type.documentClass)});
    ExpectValues(store, kCurrentVersion + "PropertySystem\\PropertyHandlers\\" + dotted, {handler});
  }
  for (const char* extension : kStitchExtensions) {
    const std::string key = kClassesRoot + "." + extension;
    ExpectValues(store, key + "\\ShellEx\\" + kThumbnailHandler, {handler});
    EXPECT_TRUE(store.at(key).empty()) << "a stitch type takes over " << key;
  }
}

TEST_F(ShippedScripts, SecondRunSucceedsAndLeavesTheStoreByteIdentical) {
  ASSERT_EQ(Run().output, ReportWithEveryItem("successful"));
  const std::string first = ReadWholeFile(StorePath());

  EXPECT_EQ(Run().output, ReportWithEveryItem("successful"));
  EXPECT_EQ(ReadWholeFile(StorePath()), first);
}

// A store in the registry editor's own form, UTF-16LE with a byte-order mark
// and CRLF line ends, gets the same keys as a UTF-8 one and stays in that form,
// text beyond ASCII and beyond the Basic Multilingual Plane included; a store
// named by a symbolic link stays behind the link; a UTF-8 store that begins
// with a byte-order mark keeps the mark.
TEST_F(ShippedScripts, AStoreKeepsItsFormAndItsLink) {
  const std::string greeting = "\"Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x98\x80\"";
  const std::string start =
      "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Other \xE4\xB8\xAD]\n"
      "\"kept\"=dword:00000001\n@=" +
      greeting + "\n\n";
  state.WriteFile("registry.reg", start);
  ASSERT_EQ(Run().output, ReportWithEveryItem("successful"));
  const std::string utf8Result = ReadWholeFile(StorePath());
  ExpectValues(ParseStoreText(utf8Result), "HKEY_CURRENT_USER\\Software\\Other \xE4\xB8\xAD",
               {"\"kept\"=dword:00000001", "@=" + greeting});

  const TempDir elsewhere;
  const std::filesystem::path real = elsewhere.WriteFile("real.reg", InEditorForm(start));
  std::filesystem::remove(StorePath());
  std::filesystem::create_symlink(real, StorePath());
  const ToolRun run = Run();
  EXPECT_EQ(run.output, ReportWithEveryItem("successful"));
  EXPECT_EQ(run.errorOutput, "");
  EXPECT_TRUE(std::filesystem::is_symlink(StorePath()));
  EXPECT_EQ(ReadWholeFile(real), InEditorForm(utf8Result));

  // UTF-8 after a byte-order mark, as some editors save it, keeps the mark.
  const std::string byteOrderMark = "\xEF\xBB\xBF";
  elsewhere.WriteFile("real.reg", byteOrderMark + start);
  EXPECT_EQ(Run().output, ReportWithEveryItem("successful"));
  EXPECT_EQ(ReadWholeFile(real), byteOrderMark + utf8Result);
}

// Another program's keys and values in the places the scripts share with it
// must survive a registration.
TEST_F(ShippedScripts, KeepForeignKeysAndValues) {
  ASSERT_TRUE(WriteForeignRegistry(StorePath()));
  const StoreSections foreign = ParseStoreText(ReadWholeFile(StorePath()));
  ASSERT_FALSE(foreign.empty());

  ASSERT_EQ(Run().output, ReportWithEveryItem("successful"));
  const StoreSections after = ParseStoreText(ReadWholeFile(StorePath()));
  for (const auto& [key, lines] : foreign) ExpectValues(after, key, lines);
}

}  // namespace
