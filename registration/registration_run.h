#pragma once
// The registration run that both programs share: every item in the direction's
// order, one report line each, then the prompt.

#include "registration/registration_items.h"
#include "registration/run_direction.h"

// Runs the item's script in the direction's mode on a registrar of its own that
// holds the item's variables, and prints the item's report line.
void PerformItem(const RegistrationItem& item, RunDirection direction);

// Performs every item, registering in the order of RegistrationSequence and
// unregistering in the reverse order; then prints the prompt, waits for one
// character of input and returns the exit status, which is always 0.
int RunRegistration(RunDirection direction);
