#include <clocale>

#include "registration/registration_run.h"

// zurreg. Arguments are ignored, as they always were: a deployment that passes
// any still registers. The locale comes from the environment first, so that
// scripts are read in the user's character set.
int main() {
  std::setlocale(LC_ALL, "");
  return RunRegistration(RunDirection::kRegister);
}
