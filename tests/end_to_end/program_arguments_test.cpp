// What each program makes of its command line. zurunreg and zurcheck take only their own
// option; --help and /? show the usage; anything else is refused; and in none of these cases
// does the program reach the registry: the store here cannot be read, so a program that
// began a session would say so on standard error. zurreg ignores its arguments.

#include <gtest/gtest.h>

#include <string>

#include "support/end_to_end/run_tool.h"
#include "support/registration_items.h"

namespace {

enum class Outcome { kHelp, kRefused };

struct ArgumentsCase {
  Program program;
  Arguments arguments;
  Outcome outcome;
};

const char* NameOf(Program program) {
  return program == Program::kZurunreg ? "zurunreg" : "zurcheck";
}

void PrintTo(const ArgumentsCase& given, std::ostream* out) {
  *out << NameOf(given.program);
  for (const std::string& argument : given.arguments) *out << " '" << argument << "'";
}

class ProgramArguments : public ::testing::TestWithParam<ArgumentsCase> {};

TEST_P(ProgramArguments, ShowTheUsageAndLeaveTheRegistryAlone) {
  const ArgumentsCase& given = GetParam();
  const TempDir folder;
  CopyShippedScripts(folder.Path());
  const TempDir state;
  const auto store = state.WriteFile("registry.reg", "not a registry store\n");

  const ToolRun run = RunTool(given.program, given.arguments, folder.Path(), store);

  const std::string usage = std::string("usage: ") + NameOf(given.program);
  if (given.outcome == Outcome::kHelp) {
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.output.starts_with(usage)) << run.output;
    EXPECT_EQ(run.errorOutput, "");
  } else {
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "");
    EXPECT_TRUE(run.errorOutput.starts_with(usage)) << run.errorOutput;
  }
  EXPECT_EQ(ReadWholeFile(store), "not a registry store\n");
  EXPECT_FALSE(std::filesystem::exists(store.string() + ".lock"));
}

INSTANTIATE_TEST_SUITE_P(
    EndToEnd, ProgramArguments,
    ::testing::Values(ArgumentsCase{Program::kZurunreg, {"--help"}, Outcome::kHelp},
                      ArgumentsCase{Program::kZurunreg, {"/?"}, Outcome::kHelp},
                      ArgumentsCase{Program::kZurunreg, {"--unregister"}, Outcome::kRefused},
                      ArgumentsCase{Program::kZurunreg, {"-h"}, Outcome::kRefused},
                      ArgumentsCase{Program::kZurunreg, {""}, Outcome::kRefused},
                      ArgumentsCase{Program::kZurunreg, {"--help", "--help"}, Outcome::kRefused},
                      ArgumentsCase{Program::kZurcheck, {"--help"}, Outcome::kHelp},
                      ArgumentsCase{Program::kZurcheck, {"/?"}, Outcome::kHelp},
                      ArgumentsCase{Program::kZurcheck, {"--register"}, Outcome::kRefused},
                      ArgumentsCase{Program::kZurcheck, {"-u"}, Outcome::kRefused},
                      ArgumentsCase{Program::kZurcheck, {"--unregister", "x"}, Outcome::kRefused},
                      ArgumentsCase{
                          Program::kZurcheck, {"--unregister", "--help"}, Outcome::kRefused}));

// Its arguments have never meant anything to zurreg: it registers whatever it is given.
TEST(ZurregArguments, AreIgnored) {
  const TempDir folder;
  CopyShippedScripts(folder.Path());
  const TempDir state;
  const ToolRun run =
      RunTool(Program::kZurreg, {"--help", "/?"}, folder.Path(), state.Path() / "registry.reg");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, ReportWithEveryItem("successful"));
}

}  // namespace
