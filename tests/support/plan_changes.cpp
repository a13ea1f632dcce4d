/*
 * Picks the lines that start with two spaces, the mark and a space; the multiset keeps repeated
 * lines countable.
 */
#include "support/plan_changes.h"

#include <sstream>

std::multiset<std::string> PlanChanges(const std::string& plan, char mark) {
  std::multiset<std::string> changes;
  std::istringstream lines(plan);
  std::string line;
  const std::string prefix = std::string("  ") + mark + " ";
  while (std::getline(lines, line)) {
    if (line.starts_with(prefix)) changes.insert(line.substr(prefix.size()));
  }
  return changes;
}
