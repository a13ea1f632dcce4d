#pragma once
// zurcheck's plan read back, and what a store's keys and values look like in it,
// so that tests can compare a plan with the store that a run leaves.

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/end_to_end/store_text.h"

// The change lines of `plan` that begin with `mark` ('+', '~' or '-'), without
// the indent and the mark: "KEY" or "KEY  NAME = DATA".
std::multiset<std::string> PlanChanges(const std::string& plan, char mark);

// Every key below a root and every value of `store`, as PlanChanges gives them.
std::multiset<std::string> KeysAndValues(const StoreSections& store);

// What is in `before` and not in `after`: the keys gone, and the values gone
// or changed, as PlanChanges gives them.
std::multiset<std::string> Removed(const StoreSections& before, const StoreSections& after);

// A store file's bytes and modification time, to tell that nothing touched it.
struct StoreFileState {
  std::string bytes;
  std::filesystem::file_time_type modified{};
  bool exists = false;
  bool operator==(const StoreFileState&) const = default;
};
StoreFileState StateOf(const std::filesystem::path& storePath);
