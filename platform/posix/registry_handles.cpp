/*
 * Hands out key handles in rising order and finds the open key behind one. Add appends, which
 * keeps the vector sorted for the search that Find and Remove share through Position. Remove
 * leaves a hole, trims or packs the holes, and only then tells the tree.
 */
#include "platform/posix/registry_handles.h"

#include <algorithm>
#include <iterator>

#include "platform/registry.h"

namespace platform::stand_in {

HKEY HandleTable::Add(KeyNode& key, REGSAM access) {
  std::uintptr_t handle = next + kHandleStep;
  // Stay clear of the predefined roots' values.
  if (handle >= kFirstRootHandle && handle < kFirstRootHandle + kRootCount) {
    handle = kFirstRootHandle + kRootCount + 1;
  }
  // This step can throw, so `next` and the key's count change only after it.
  open.push_back({handle, OpenKey{&key, access}});
  next = handle;
  ++key.openHandles;
  return reinterpret_cast<HKEY>(handle);
}

std::vector<HandleTable::Entry>::const_iterator HandleTable::Position(HKEY handle) const {
  const auto value = reinterpret_cast<std::uintptr_t>(handle);
  // Most calls name the key opened last, as a script's walk does.
  const auto found =
      !open.empty() && open.back().handle == value
          ? std::prev(open.end())
          : std::lower_bound(open.begin(), open.end(), value,
                             [](const Entry& entry, std::uintptr_t wanted) {
                               return entry.handle < wanted;
                             });
  // A hole keeps its handle value, so a match counts only if it still has a key.
  if (found == open.end() || found->handle != value || found->key.key == nullptr) {
    return open.end();
  }
  return found;
}

const OpenKey* HandleTable::Find(HKEY handle) const {
  const auto found = Position(handle);
  return found == open.end() ? nullptr : &found->key;
}

bool HandleTable::Remove(HKEY handle, KeyTree& tree) {
  const auto found = Position(handle);
  if (found == open.end()) return false;
  // Taken now, since the entry is emptied and may be erased before ReleaseHandle needs the key.
  KeyNode& key = *found->key.key;
  open[static_cast<std::size_t>(found - open.begin())].key.key = nullptr;
  ++closed;
  // Handles mostly close in the reverse order of opening: the last ones go at once.
  while (!open.empty() && open.back().key.key == nullptr) {
    open.pop_back();
    --closed;
  }
  // With five entries, two inner holes stay (4 > 5 fails); a third packs the vector to two.
  if (2 * closed > open.size()) {
    std::erase_if(open, [](const Entry& entry) { return entry.key.key == nullptr; });
    closed = 0;
  }
  tree.ReleaseHandle(key);
  return true;
}

}  // namespace platform::stand_in
