#pragma once
// The fake registry's keys and values as zurcheck's plan writes them, so that a test can
// compare a plan with the registry that zurreg or zurunreg leaves on the fake machine.

#include <set>
#include <string>
#include <vector>

#include "fake_system.h"

// Each key as "KEY" and each value as "KEY  NAME = DATA", as PlanChanges
// (support/plan_changes.h) gives the plan's lines. Key paths are taken to be ASCII, as every
// key of the fake machine's is; any other unit shows as '?'.
std::multiset<std::string> PlanEntries(const std::vector<win32_fake::RegistryEntry>& entries);
