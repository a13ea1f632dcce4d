#include <clocale>
#include <cstdio>
#include <new>

#include "registration/check_run.h"
#include "registration/program_arguments.h"

// zurcheck: what zurreg (or, with --unregister, zurunreg) would change in the
// registry, without changing it. The locale comes from the environment first,
// so that scripts are read in the user's character set.
int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  const ArgumentsRequest request = ReadArguments(kZurcheckSyntax, argc, argv);
  if (request == ArgumentsRequest::kHelp || request == ArgumentsRequest::kRefused) {
    return ShowUsage(kZurcheckSyntax, request);
  }
  try {
    return RunCheck(request == ArgumentsRequest::kRunWithOption ? RunDirection::kUnregister
                                                                : RunDirection::kRegister);
  } catch (const std::bad_alloc&) {
    std::fputs("zurcheck: out of memory\n", stderr);
    return 1;
  }
}
