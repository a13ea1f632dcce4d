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

// The index of a predefined root handle, or -1.
int RootIndex(HKEY handle);

// Open handles by value, in open addressing with linear probing: handle
// values count up, so consecutive handles take consecutive slots. A run
// opens and closes a handle for nearly every key it writes, and this costs
// no allocation once the table has grown to the most handles open at once.
class HandleTable {
 public:
  HKEY Add(KeyNode& key, REGSAM access);
  const OpenKey* Find(HKEY handle) const;
  // Closes the handle; its key is freed when it was deleted and this was its last handle.
  bool Remove(HKEY handle, KeyTree& tree);
  std::size_t Count() const { return count; }

 private:
  struct Slot {
    std::uintptr_t handle = 0;  // 0: empty
    OpenKey open;
  };

  std::size_t Home(std::uintptr_t handle) const;
  std::size_t SlotOf(std::uintptr_t handle) const;  // slots.size() when not open
  void Grow();

  std::uintptr_t next = 0x1000;
  std::vector<Slot> slots = std::vector<Slot>(16);  // a power of two, at most half full
  std::size_t count = 0;
};

}  // namespace platform::stand_in
