// Another program that writes the registry, for the end-to-end tests: zurreg's
// run over the platform's registry functions, with no journal, so that what it
// writes is the machine's own state to zurreg and zurunreg.
#include "registration/registration_run.h"

int main() { return RunRegistration(RunDirection::kRegister); }
