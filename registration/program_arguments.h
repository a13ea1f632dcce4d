#pragma once
// The command lines of zurunreg and zurcheck: each takes its own option or none,
// and --help or /? for its usage. zurreg reads no arguments at all.

// What a program's command line may hold.
struct ProgramSyntax {
  // The usage text, each line ending in a line end.
  const char* usage;
  // The one option the program takes, or null where it takes none.
  const char* option;
};

extern const ProgramSyntax kZurunregSyntax;
extern const ProgramSyntax kZurcheckSyntax;

// What the arguments after the program's name ask for.
enum class ArgumentsRequest { kRun, kRunWithOption, kHelp, kRefused };

ArgumentsRequest ReadArguments(const ProgramSyntax& syntax, int argc, const char* const* argv);

// For kHelp, the usage on standard output and exit status 0; for kRefused, on
// standard error and 1. Touches neither the registry nor a script.
int ShowUsage(const ProgramSyntax& syntax, ArgumentsRequest request);
