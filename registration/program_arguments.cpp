/*
 * Sorts a command line into a request and prints the usage text. ReadArguments only decides and
 * prints nothing; ShowUsage is meant for its kHelp and kRefused results, and handles whatever is
 * not kHelp as a refusal.
 */
#include "registration/program_arguments.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/console.h"

const ProgramSyntax kZurunregSyntax = {
    "usage: zurunreg\n"
    "Takes back what zurreg registered. Run it from the folder that holds the scripts.\n",
    nullptr};

const ProgramSyntax kZurcheckSyntax = {
    "usage: zurcheck [--unregister]\n"
    "Shows what zurreg (with --unregister: zurunreg) would change in the registry, and changes\n"
    "nothing. Run it from the folder that holds the scripts. Exit status: 0 nothing would\n"
    "change, 2 something would, 1 an item failed.\n",
    "--unregister"};

ArgumentsRequest ReadArguments(const ProgramSyntax& syntax, int argc, const char* const* argv) {
  if (argc <= 1) return ArgumentsRequest::kRun;
  // One argument at most, so "--help" followed by anything else is refused too.
  if (argc > 2) return ArgumentsRequest::kRefused;
  const std::string_view argument = argv[1];
  if (argument == "--help" || argument == "/?") return ArgumentsRequest::kHelp;
  // The null test must come first: comparing a string_view with a null pointer would read through
  // it.
  if (syntax.option != nullptr && argument == syntax.option) {
    return ArgumentsRequest::kRunWithOption;
  }
  return ArgumentsRequest::kRefused;
}

int ShowUsage(const ProgramSyntax& syntax, ArgumentsRequest request) {
  if (request == ArgumentsRequest::kHelp) {
    const std::string_view usage = syntax.usage;
    // Console output takes UTF-16, so each byte becomes one unit; the usage texts must stay ASCII.
    const std::u16string text(usage.begin(), usage.end());  // ASCII
    platform::WriteStandardOutput(text.data(), text.size());
    return 0;
  }
  std::fputs(syntax.usage, stderr);
  std::fflush(stderr);
  return 1;
}
