#include "platform/posix/registry_handles.h"

#include "platform/registry.h"

namespace platform::stand_in {

HKEY HandleTable::Add(KeyNode& key, REGSAM access) {
  std::uintptr_t handle = next + kHandleStep;
  // Stay clear of the predefined roots' values.
  if (handle >= kFirstRootHandle && handle < kFirstRootHandle + kRootCount) {
    handle = kFirstRootHandle + kRootCount + 1;
  }
  open.emplace(handle, OpenKey{&key, access});
  next = handle;
  ++key.openHandles;
  return reinterpret_cast<HKEY>(handle);
}

const OpenKey* HandleTable::Find(HKEY handle) const {
  const auto found = open.find(reinterpret_cast<std::uintptr_t>(handle));
  return found == open.end() ? nullptr : &found->second;
}

bool HandleTable::Remove(HKEY handle, KeyTree& tree) {
  const auto found = open.find(reinterpret_cast<std::uintptr_t>(handle));
  if (found == open.end()) return false;
  KeyNode& key = *found->second.key;
  open.erase(found);
  tree.ReleaseHandle(key);
  return true;
}

}  // namespace platform::stand_in
