#pragma once
// zurcheck's run: zurreg's items (or zurunreg's) in their order, against the
// registry overlay, and the plan of what each would change.

#include "registration/run_direction.h"

// Reads the registry without locking it for writing and writes nothing to it.
// Prints the plan on standard output; returns 1 when an item failed, else 2
// when something would change, else 0.
int RunCheck(RunDirection direction);
