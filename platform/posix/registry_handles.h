#pragma once
// The stand-in registry's open key handles. A handle value is never reused,
// so a closed or made-up handle is always recognised as unknown.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/registry_tree.h"

namespace platform::stand_in {

struct OpenKey {
  KeyNode* key = nullptr;
  REGSAM access = 0;
};

inline constexpr std::uintptr_t kFirstRootHandle = 0x80000000u;

// The index of a predefined root handle, or -1. Inline, as Find is: every
// registry call asks both.
inline int RootIndex(HKEY handle) {
  const auto value = reinterpret_cast<std::uintptr_t>(handle);
  if (value < kFirstRootHandle || value >= kFirstRootHandle + kRootCount) return -1;
  return static_cast<int>(value - kFirstRootHandle);
}

// Open handles by value, in open addressing with linear probing: handle
// values count up, so consecutive handles take consecutive slots. A run
// opens and closes a handle for nearly every key it writes, and this costs
// no allocation once the table has grown to the most handles open at once.
class HandleTable {
 public:
  HKEY Add(KeyNode& key, REGSAM access);
  const OpenKey* Find(HKEY handle) const {
    const std::size_t slot = SlotOf(reinterpret_cast<std::uintptr_t>(handle));
    return slot == kNotOpen ? nullptr : &slots[slot].open;
  }
  // Closes the handle; its key is freed when it was deleted and this was its last handle.
  bool Remove(HKEY handle, KeyTree& tree);
  std::size_t Count() const { return count; }

 private:
  struct Slot {
    std::uintptr_t handle = 0;  // 0: empty
    OpenKey open;
  };

  static constexpr std::uintptr_t kHandleStep = 4;
  static constexpr std::size_t kNotOpen = static_cast<std::size_t>(-1);
  static constexpr std::size_t kFirstSlots = 16;

  std::size_t Home(std::uintptr_t handle) const {
    return static_cast<std::size_t>(handle / kHandleStep) & mask;
  }
  std::size_t SlotOf(std::uintptr_t handle) const {
    if (handle == 0) return kNotOpen;
    for (std::size_t slot = Home(handle); slots[slot].handle != 0; slot = (slot + 1) & mask) {
      if (slots[slot].handle == handle) return slot;
    }
    return kNotOpen;
  }
  void Grow();

  std::uintptr_t next = 0x1000;
  std::vector<Slot> slots = std::vector<Slot>(kFirstSlots);  // a power of two, at most half full
  // slots.size() - 1, kept apart: a slot's size is no power of two, so the
  // vector's size costs a division, and every registry call looks a handle up.
  std::size_t mask = kFirstSlots - 1;
  std::size_t count = 0;
};

}  // namespace platform::stand_in
