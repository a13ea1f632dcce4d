#pragma once
// The stand-in registry's open key handles. A handle value is never reused,
// so a closed or made-up handle is always recognised as unknown.
//
// Handle values only grow, so the open ones are kept in a vector in that
// order and found by a binary search: opening and closing a key, as every
// key of a script is, costs no allocation once the vector has grown.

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

// The index of a predefined root handle, or -1.
inline int RootIndex(HKEY handle) {
  const auto value = reinterpret_cast<std::uintptr_t>(handle);
  if (value < kFirstRootHandle || value >= kFirstRootHandle + kRootCount) return -1;
  return static_cast<int>(value - kFirstRootHandle);
}

class HandleTable {
 public:
  // Throws std::bad_alloc, and then opens nothing.
  HKEY Add(KeyNode& key, REGSAM access);
  // Valid until the next Add or Remove.
  const OpenKey* Find(HKEY handle) const;
  // Closes the handle; its key is freed when it was deleted and this was its last handle.
  bool Remove(HKEY handle, KeyTree& tree);
  std::size_t Count() const { return open.size() - closed; }

 private:
  static constexpr std::uintptr_t kHandleStep = 4;

  // A closed handle stays as a hole (a null key) until holes are half of them.
  struct Entry {
    std::uintptr_t handle;
    OpenKey key;
  };
  std::vector<Entry>::const_iterator Position(HKEY handle) const;

  std::uintptr_t next = 0x1000;
  std::vector<Entry> open;  // in handle order
  std::size_t closed = 0;
};

}  // namespace platform::stand_in
