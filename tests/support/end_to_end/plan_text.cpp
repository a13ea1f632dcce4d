/*
 * Brings plans and stores into one text form, "KEY" or "KEY  NAME = DATA", so that tests can
 * compare them as multisets. Multisets keep duplicates, so a line that a plan lists twice does not
 * match a single entry.
 */
#include "support/end_to_end/plan_text.h"

#include <algorithm>
#include <sstream>

#include "support/temp_dir.h"

namespace {

// "@=DATA" or "\"NAME\"=DATA" as "@ = DATA" or "\"NAME\" = DATA".
std::string ValueAsPlanText(const std::string& line) {
  // For "A"=1 in quotes, the scan stops at index 2 and nameEnd becomes 3, the position of the
  // equals sign. A backslash skips two characters, so an escaped quote does not end the name. For
  // @ the name is one character long.
  std::size_t nameEnd = 1;
  if (line.front() == '"') {
    while (nameEnd < line.size() && line[nameEnd] != '"') nameEnd += line[nameEnd] == '\\' ? 2 : 1;
    ++nameEnd;
  }
  return line.substr(0, nameEnd) + " = " + line.substr(nameEnd + 1);
}

bool IsRoot(const std::string& key) { return key.find('\\') == std::string::npos; }

}  // namespace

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

std::multiset<std::string> KeysAndValues(const StoreSections& store) {
  std::multiset<std::string> entries;
  for (const auto& [key, values] : store) {
    // A root is not listed as a key itself, but its values are.
    if (!IsRoot(key)) entries.insert(key);
    for (const std::string& value : values) entries.insert(key + "  " + ValueAsPlanText(value));
  }
  return entries;
}

std::multiset<std::string> Removed(const StoreSections& before, const StoreSections& after) {
  std::multiset<std::string> removed;
  for (const auto& [key, values] : before) {
    const auto kept = after.find(key);
    if (kept == after.end()) removed.insert(key);
    for (const std::string& value : values) {
      // The whole line is compared, so a value whose data changed counts as removed in its old
      // form.
      if (kept != after.end() &&
          std::find(kept->second.begin(), kept->second.end(), value) != kept->second.end()) {
        continue;
      }
      removed.insert(key + "  " + ValueAsPlanText(value));
    }
  }
  return removed;
}

StoreFileState StateOf(const std::filesystem::path& storePath) {
  StoreFileState state;
  std::error_code error;
  // The error_code overload does not throw. A missing file keeps the default state, so two missing
  // files compare equal.
  state.exists = std::filesystem::exists(storePath, error);
  if (state.exists) {
    state.bytes = ReadWholeFile(storePath);
    state.modified = std::filesystem::last_write_time(storePath, error);
  }
  return state;
}
