#include <clocale>

#include "registration/program_arguments.h"
#include "registration/registration_run.h"

// zurunreg: takes back what zurreg registered. It takes no argument but --help
// (or /?); anything else shows the usage and removes nothing. The locale comes
// from the environment first, so that scripts are read in the user's character set.
int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  const ArgumentsRequest request = ReadArguments(kZurunregSyntax, argc, argv);
  if (request != ArgumentsRequest::kRun) return ShowUsage(kZurunregSyntax, request);
  return RunRegistration(RunDirection::kUnregister);
}
