#include "platform/registry_model/handle_table.h"

#include <algorithm>
#include <iterator>

namespace platform::registry_model {

HKEY HandleTable::Add(KeyNode& key, REGSAM access) {
  std::uintptr_t handle = next + kHandleStep;
  // Stay clear of the predefined roots' values.
  while (RootIndex(reinterpret_cast<HKEY>(handle)) >= 0) handle += kHandleStep;
  open.push_back({handle, OpenKey{&key, access}});
  next = handle;
  ++key.openHandles;
  return reinterpret_cast<HKEY>(handle);
}

std::vector<HandleTable::Entry>::const_iterator HandleTable::Position(HKEY handle) const {
  const auto value = reinterpret_cast<std::uintptr_t>(handle);
  // A script's walk names the keys it opened last and their parents: the last
  // few entries are looked at one by one, from the end, before a search.
  const auto searched =
      std::prev(open.end(), static_cast<std::ptrdiff_t>(std::min(open.size(), kLastFew)));
  for (auto at = open.end(); at != searched;) {
    --at;
    if (at->handle <= value) {
      return at->handle == value && at->key.key != nullptr ? at : open.end();
    }
  }
  const auto found = std::lower_bound(
      open.begin(), searched, value,
      [](const Entry& entry, std::uintptr_t wanted) { return entry.handle < wanted; });
  if (found == searched || found->handle != value || found->key.key == nullptr) {
    return open.end();
  }
  return found;
}

bool HandleTable::Remove(HKEY handle, KeyTree& tree) {
  // Handles mostly close in the reverse order of opening: the last ones go at
  // once, and the holes before them.
  if (IsLast(handle)) {
    KeyNode& key = *open.back().key.key;
    open.pop_back();
    while (!open.empty() && open.back().key.key == nullptr) {
      open.pop_back();
      --closed;
    }
    tree.ReleaseHandle(key);
    return true;
  }
  const auto found = Position(handle);
  if (found == open.end()) return false;
  KeyNode& key = *found->key.key;
  if (static_cast<std::size_t>(open.end() - found) <= kLastFew) {
    // One of the last few, as a walk closes the key it has just replaced: it
    // goes at once, and no holes gather where the walk looks.
    open.erase(found);
  } else {
    open[static_cast<std::size_t>(found - open.begin())].key.key = nullptr;
    ++closed;
    if (2 * closed > open.size()) {
      std::erase_if(open, [](const Entry& entry) { return entry.key.key == nullptr; });
      closed = 0;
    }
  }
  tree.ReleaseHandle(key);
  return true;
}

}  // namespace platform::registry_model
