// zurreg and then zurunreg, run as a user runs them: the store comes back as it
// was, byte for byte, over random stores and scripts and in the places where
// other programs' registrations meet the shipped scripts; what another program
// changed in between stays.

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "support/end_to_end/foreign_registry.h"
#include "support/end_to_end/run_tool.h"
#include "support/end_to_end/store_text.h"
#include "support/occurrences.h"
#include "support/registration_items.h"

namespace {

// Scripts over a few names that meet: keys and values that the store holds and
// that the scripts write, replace, force-remove or delete.
class RandomScripts {
 public:
  explicit RandomScripts(unsigned seed) : random(seed) {}

  // What another program registers: plain keys and values.
  std::string Store() { return Roots(Kind::kPlain) + "HKCU { Kept { val k = s 'kept' } }\n"; }
  // What zurreg runs: every modifier, and now and then a script that fails
  // after its first root block, so that the item's rollback runs.
  std::string Registration() {
    std::string script = Roots(Kind::kChanging);
    if (Pick(5) == 0) script += "HKCU x\n";
    return script;
  }

 private:
  enum class Kind { kPlain, kChanging };

  int Pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random); }
  template <std::size_t N>
  const char* PickOf(const char* const (&choices)[N]) {
    return choices[Pick(static_cast<int>(N))];
  }

  std::string Roots(Kind kind) {
    std::string script;
    for (const char* root : {"HKCR", "HKLM"}) {
      if (Pick(4) == 0) continue;
      script += root;
      script += "\n{\n";
      script += Block(kind, 0);
      script += "}\n";
    }
    return script;
  }

  std::string Data() {
    const int kind = Pick(3);
    const std::string digit = std::to_string(Pick(3));
    switch (kind) {
      case 0:
        return "s 'text " + digit + "'";
      case 1:
        return "d " + digit;
      default:
        return "b '0A0B0" + digit + "'";
    }
  }

  std::string Block(Kind kind, int depth) {
    static constexpr const char* kKeyNames[] = {"a", "A", "b", "Cc", "CLSID", ".pes"};
    static constexpr const char* kValueNames[] = {"x", "X", "y", "Zz"};
    static constexpr const char* kModifiers[] = {"", "", "NoRemove ", "ForceRemove ", "Delete "};
    std::string block;
    // One pick a statement, so that every compiler makes the same script of a seed.
    for (int statement = Pick(4); statement > 0; --statement) {
      if (Pick(3) == 0) {
        block += "val ";
        block += PickOf(kValueNames);
        block += " = ";
        block += Data();
        block += "\n";
        continue;
      }
      if (kind == Kind::kChanging) block += PickOf(kModifiers);
      block += PickOf(kKeyNames);
      if (Pick(2) == 0) {
        block += " = ";
        block += Data();
      }
      if (depth < 3 && Pick(2) == 0) {
        block += "\n{\n";
        block += Block(kind, depth + 1);
        block += "}\n";
      } else {
        block += "\n";
      }
    }
    return block;
  }

  std::mt19937 random;
};

class RoundTrip : public ::testing::Test {
 protected:
  std::filesystem::path StorePath() const { return state.Path() / "registry.reg"; }
  std::string StoreText() const { return ReadWholeFile(StorePath()); }
  ToolRun Run(Program program) { return RunTool(program, folder.Path(), StorePath()); }

  // The store that `script` of another program makes of the store `text`.
  std::string AfterOtherProgram(const std::string& text, const std::string& script) {
    const TempDir elsewhere;
    const std::filesystem::path path = elsewhere.WriteFile("registry.reg", text);
    EXPECT_TRUE(WriteThroughScript(path, script));
    return ReadWholeFile(path);
  }

  // Byte for byte; or, where a failed item's rollback deleted values that were there (a
  // value put back comes after its key's others), the same keys with the same values.
  enum class Order { kSame, kValuesMayMove };
  void ExpectUnregistrationGivesBack(const std::string& expected, const std::string& context,
                                     Order order = Order::kSame) {
    const ToolRun run = Run(Program::kZurunreg);
    EXPECT_EQ(run.output, UnregistrationReportWithEveryItem("successful")) << context;
    if (order == Order::kSame) {
      EXPECT_EQ(StoreText(), expected) << context;
      return;
    }
    StoreSections given = ParseStoreText(StoreText());
    StoreSections wanted = ParseStoreText(expected);
    for (StoreSections* sections : {&given, &wanted}) {
      for (auto& [key, lines] : *sections) std::sort(lines.begin(), lines.end());
    }
    EXPECT_EQ(given, wanted) << context;
  }

  void RunSeeds(std::span<const unsigned> seeds);

  TempDir folder;
  TempDir state;
};

// Seeded: each seed is its own store and scripts, the same on every run.
void RoundTrip::RunSeeds(std::span<const unsigned> seeds) {
  constexpr std::string_view kLater = "HKCU { Kept { val later = s 'another program' } }\n";
  for (const unsigned seed : seeds) {
    RandomScripts scripts(seed);
    std::filesystem::remove(StorePath());
    const std::string store = scripts.Store();
    ASSERT_TRUE(WriteThroughScript(StorePath(), store));
    const std::string before = StoreText();
    const std::string core = scripts.Registration();
    const std::string stitch =
        scripts.Registration() + "HKCR { .%FILE_EXTENSION% { val t = d 1 } }\n";
    folder.WriteFile("ZURShellExt_Core.rgs", core);
    folder.WriteFile("StitchFileType.rgs", stitch);
    const std::string context = "seed " + std::to_string(seed) + "\nstore:\n" + store +
                                "\nZURShellExt_Core.rgs:\n" + core + "\nStitchFileType.rgs:\n" +
                                stitch;

    std::string report = Run(Program::kZurreg).output;
    if (seed % 3 == 0) report += Run(Program::kZurreg).output;
    // The items without a script fail with 0x80070002 and change nothing; any other failure
    // rolls its item back.
    const bool rolledBack =
        Occurrences(report, "failed (ERROR ") != Occurrences(report, "failed (ERROR 0x80070002)");
    // A run that changed nothing keeps no journal: zurunreg's remove mode then, as before.
    if (StoreText() == before) continue;
    std::string expected = before;
    if (seed % 2 == 0) {
      ASSERT_TRUE(WriteThroughScript(StorePath(), kLater));
      expected = AfterOtherProgram(before, std::string(kLater));
    }
    ExpectUnregistrationGivesBack(expected, context,
                                  rolledBack ? Order::kValuesMayMove : Order::kSame);
  }
}

TEST_F(RoundTrip, RandomStoresAndScriptsComeBackByteForByte) {
  std::vector<unsigned> seeds(1000);
  std::iota(seeds.begin(), seeds.end(), 1u);
  RunSeeds(seeds);
}

// Seeds where a key that the store spells in one letter case is force-removed and made again
// as a script spells it (4 of the seeds 1 to 3,000).
TEST_F(RoundTrip, KeysForceRemovedAndMadeAgainInAnotherLetterCase) {
  RunSeeds(std::vector<unsigned>{1179, 2296, 2425, 2644});
}

// The smallest stores and scripts of those seeds: a key that zurreg deleted and made again,
// spelled otherwise, comes back spelled as it was, though what it holds has records of
// its own (a sub-key deleted before it, a value changed before it was deleted).
struct SpellingCase {
  const char* name;
  const char* store;
  const char* core;
  const char* stitch;  // or null
};

const SpellingCase kSpellingCases[] = {
    {"SubKeyDeletedWithItAndMadeAgain", "HKLM { A { b } }", "HKLM { ForceRemove a { b } }",
     nullptr},
    {"ValueChangedBeforeItWasDeleted", "HKLM { A = d 1 }", "HKLM { a = d 2 }",
     "HKLM { ForceRemove a = d 3 }"},
};

class SpelledOtherwise : public RoundTrip, public ::testing::WithParamInterface<SpellingCase> {};

TEST_P(SpelledOtherwise, ComesBackSpelledAsItWas) {
  const SpellingCase& spelling = GetParam();
  ASSERT_TRUE(WriteThroughScript(StorePath(), spelling.store));
  const std::string before = StoreText();
  folder.WriteFile("ZURShellExt_Core.rgs", spelling.core);
  if (spelling.stitch != nullptr) folder.WriteFile("StitchFileType.rgs", spelling.stitch);
  Run(Program::kZurreg);
  ASSERT_NE(StoreText(), before);
  ExpectUnregistrationGivesBack(before, spelling.name);
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, SpelledOtherwise, ::testing::ValuesIn(kSpellingCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Another program's registrations where the shipped scripts write, and what
// zurcheck --unregister lists of giving them back.
struct MeetingCase {
  const char* name;
  const char* store;      // what another program registered before zurreg
  const char* later;      // what it changes between zurreg and zurunreg, or null
  const char* planLines;  // lines that zurcheck --unregister lists
};

const MeetingCase kMeetingCases[] = {
    {"ForeignThumbnailHandlerOfPes",
     "HKCR { .pes { ShellEx { {E357FCCD-A995-4576-B01F-234630154E96} = "
     "s '{0F0F0F0F-0000-4000-8000-000000000001}' } } }",
     nullptr,
     "  ~ HKEY_CLASSES_ROOT\\.pes\\ShellEx\\{E357FCCD-A995-4576-B01F-234630154E96}  @ = "
     "\"{0F0F0F0F-0000-4000-8000-000000000001}\" (was "
     "\"{6D3E2049-8323-4109-9F92-869E27357C61}\")\n"},
    {"ZurKeyWithForeignValuesAndNoSubKeys",
     "HKCR { .zur = s 'OtherApp.Design' { val OtherValue = d 7 } }", nullptr,
     "  ~ HKEY_CLASSES_ROOT\\.zur  @ = \"OtherApp.Design\" (was \"UX.Document\")\n"
     "  - HKEY_CLASSES_ROOT\\.zur  \"Content Type\" = \"application/x-zur-zur\"\n"},
    {"OlderClassKeyWithASubKeyTheNewScriptsDoNotWrite",
     "HKCR { CLSID { {6D3E2049-8323-4109-9F92-869E27357C61} = s 'Old name' "
     "{ Cache = s 'old' InprocServer32 = s 'old.dll' val OldSetting = d 3 } } }",
     nullptr,
     "  + HKEY_CLASSES_ROOT\\CLSID\\{6D3E2049-8323-4109-9F92-869E27357C61}\\Cache\n"
     "  + HKEY_CLASSES_ROOT\\CLSID\\{6D3E2049-8323-4109-9F92-869E27357C61}  \"OldSetting\" = "
     "dword:00000003\n"},
    {"OlderNameInTheApprovedList",
     "HKLM { SOFTWARE { Microsoft { Windows { CurrentVersion { 'Shell Extensions' { Approved "
     "{ val {6D3E2049-8323-4109-9F92-869E27357C61} = s 'ZUR Shell Extension 1.0' } } } } } } }",
     nullptr,
     "  ~ HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Shell "
     "Extensions\\Approved  \"{6D3E2049-8323-4109-9F92-869E27357C61}\" = \"ZUR Shell Extension "
     "1.0\" (was \"ZUR Embroidery Shell Extension\")\n"},
    {"ClassesRootClsidAbsentBefore", "HKCR { .txt = s 'txtfile' }", nullptr,
     "  - HKEY_CLASSES_ROOT\\CLSID\n"},
    {"AnotherProgramsValueInAKeyZurregCreatedStaysWithTheKey", "HKCU { Kept }",
     "HKCR { UX.Document { val OtherApp = s 'kept' } }",
     "  - HKEY_CLASSES_ROOT\\UX.Document  @ = \"ZUR Embroidery Design\"\n"},
};

class MeetingPlaces : public RoundTrip, public ::testing::WithParamInterface<MeetingCase> {};

TEST_P(MeetingPlaces, ComeBackAsTheyWereAndThePlanSaysHow) {
  const MeetingCase& meeting = GetParam();
  CopyShippedScripts(folder.Path());
  ASSERT_TRUE(WriteThroughScript(StorePath(), meeting.store));
  const std::string before = StoreText();
  ASSERT_EQ(Run(Program::kZurreg).output, ReportWithEveryItem("successful"));
  std::string expected = before;
  if (meeting.later != nullptr) {
    ASSERT_TRUE(WriteThroughScript(StorePath(), meeting.later));
    expected = AfterOtherProgram(before, meeting.later);
  }

  const ToolRun plan = RunTool(Program::kZurcheck, {"--unregister"}, folder.Path(), StorePath());
  for (std::string_view lines = meeting.planLines; !lines.empty();) {
    const std::string_view line = lines.substr(0, lines.find('\n') + 1);
    EXPECT_NE(plan.output.find(line), std::string::npos) << line << "in\n" << plan.output;
    lines.remove_prefix(line.size());
  }
  EXPECT_EQ(plan.output.find("Registration"), std::string::npos) << plan.output;

  ExpectUnregistrationGivesBack(expected, meeting.name);
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, MeetingPlaces, ::testing::ValuesIn(kMeetingCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
