#include "platform/posix/registry_handles.h"

#include "platform/posix/probe_run.h"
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

std::size_t HandleTable::Home(std::uintptr_t handle) const {
  return static_cast<std::size_t>(handle / kHandleStep) & (slots.size() - 1);
}

std::size_t HandleTable::SlotOf(std::uintptr_t handle) const {
  if (handle == 0) return slots.size();
  const std::size_t mask = slots.size() - 1;
  for (std::size_t slot = Home(handle); slots[slot].handle != 0; slot = (slot + 1) & mask) {
    if (slots[slot].handle == handle) return slot;
  }
  return slots.size();
}

void HandleTable::Grow() {
  std::vector<Slot> old(2 * slots.size());
  old.swap(slots);
  const std::size_t mask = slots.size() - 1;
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
  if (next >= kFirstRoot && next < kFirstRoot + kRootCount) next = kFirstRoot + kRootCount + 1;
  const std::size_t mask = slots.size() - 1;
  std::size_t slot = Home(next);
  while (slots[slot].handle != 0) slot = (slot + 1) & mask;
  slots[slot] = Slot{next, OpenKey{&key, access}};
  ++count;
  ++key.openHandles;
  return reinterpret_cast<HKEY>(next);
}

const OpenKey* HandleTable::Find(HKEY handle) const {
  const std::size_t slot = SlotOf(reinterpret_cast<std::uintptr_t>(handle));
  return slot == slots.size() ? nullptr : &slots[slot].open;
}

bool HandleTable::Remove(HKEY handle, KeyTree& tree) {
  const std::size_t hole = SlotOf(reinterpret_cast<std::uintptr_t>(handle));
  if (hole == slots.size()) return false;
  KeyNode& key = *slots[hole].open.key;
  CloseProbeGap(
      slots, hole, [](const Slot& slot) { return slot.handle == 0; },
      [this](const Slot& slot) { return Home(slot.handle); });
  --count;
  tree.ReleaseHandle(key);
  return true;
}

}  // namespace platform::stand_in
