#include "platform/posix/registry_handles.h"

#include "platform/posix/probe_run.h"
#include "platform/registry.h"

namespace platform::stand_in {

void HandleTable::Grow() {
  std::vector<Slot> old(2 * slots.size());
  old.swap(slots);
  mask = slots.size() - 1;
  for (const Slot& entry : old) {
    if (entry.handle == 0) continue;
    std::size_t slot = Home(entry.handle);
    while (slots[slot].handle != 0) slot = (slot + 1) & mask;
    slots[slot] = entry;
  }
}

HKEY HandleTable::Add(KeyNode& key, REGSAM access) {
  if (2 * (count + 1) > slots.size()) Grow();
  next += kHandleStep;
  // Stay clear of the predefined roots' values.
  if (next >= kFirstRootHandle && next < kFirstRootHandle + kRootCount)
    next = kFirstRootHandle + kRootCount + 1;
  std::size_t slot = Home(next);
  while (slots[slot].handle != 0) slot = (slot + 1) & mask;
  slots[slot] = Slot{next, OpenKey{&key, access}};
  ++count;
  ++key.openHandles;
  return reinterpret_cast<HKEY>(next);
}

bool HandleTable::Remove(HKEY handle, KeyTree& tree) {
  const std::size_t hole = SlotOf(reinterpret_cast<std::uintptr_t>(handle));
  if (hole == kNotOpen) return false;
  KeyNode& key = *slots[hole].open.key;
  CloseProbeGap(
      slots, hole, [](const Slot& slot) { return slot.handle == 0; },
      [this](const Slot& slot) { return Home(slot.handle); });
  --count;
  tree.ReleaseHandle(key);
  return true;
}

}  // namespace platform::stand_in
