#pragma once
// zurcheck's plan read back: its change lines, so that tests can compare them with the
// registry that a run leaves.

#include <set>
#include <string>

// The change lines of `plan` that begin with `mark` ('+', '~' or '-'), without
// the indent and the mark: "KEY" or "KEY  NAME = DATA".
std::multiset<std::string> PlanChanges(const std::string& plan, char mark);
