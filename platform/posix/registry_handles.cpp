#include "platform/posix/registry_handles.h"

#include "platform/registry.h"

namespace platform::stand_in {
namespace {
constexpr std::uintptr_t kFirstRoot = 0x80000000u;
constexpr std::uintptr_t kHandleStep = 4;
}  // namespace

int RootIndex(HKEY handle) {
  const auto value = reinterpret_cast<std::uintptr_t>(handle);
  if (value < kFirstRoot || value >= kFirstRoot + kRootCount) return -1;
  return static_cast<int>(value - kFirstRoot);
}

HKEY HandleTable::Add(KeyNode& key, REGSAM access) {
  next += kHandleStep;
  // Stay clear of the predefined roots' values.
  if (next >= kFirstRoot && next < kFirstRoot + kRootCount) next = kFirstRoot + kRootCount + 1;
  open.emplace(next, OpenKey{&key, access});
  ++key.openHandles;
  return reinterpret_cast<HKEY>(next);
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
