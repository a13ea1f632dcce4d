#include <clocale>

#include "registration/registration_run.h"

// zurunreg: takes back what zurreg registered. Arguments are ignored. The
// locale comes from the environment first, so that scripts are read in the
// user's character set.
int main() {
  std::setlocale(LC_ALL, "");
  return RunRegistration(RunDirection::kUnregister);
}
