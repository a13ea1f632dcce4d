#pragma once
// A registry's open key handles. A handle value is never reused, so a closed
// or made-up handle is always recognised as unknown.
//
// Handle values only grow, so the open ones are kept in a vector in that
// order, the last few looked at from the end and the others found by a binary
// search: opening and closing a key, as every key of a script is, costs no
// allocation once the vector has grown.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/platform.h"
#include "platform/registry.h"
#include "platform/registry_model/key_tree.h"

namespace platform::registry_model {

struct OpenKey {
  KeyNode* key = nullptr;
  REGSAM access = 0;
};

// The predefined root of the model's index (HKEY_CLASSES_ROOT is 0), and the
// index of a predefined root handle, or -1.
inline HKEY RootHandle(std::size_t index) {
  return PredefinedKey(0x80000000u + static_cast<std::uintptr_t>(index));
}
inline int RootIndex(HKEY handle) {
  const std::uintptr_t offset =
      reinterpret_cast<std::uintptr_t>(handle) - reinterpret_cast<std::uintptr_t>(RootHandle(0));
  return offset < kRootCount ? static_cast<int>(offset) : -1;
}

class HandleTable {
 public:
  // Throws std::bad_alloc, and then opens nothing.
  HKEY Add(KeyNode& key, REGSAM access);
  // Valid until the next Add or Remove. Inline for the handle opened last,
  // which most calls name, as a script's walk does.
  const OpenKey* Find(HKEY handle) const {
    if (IsLast(handle)) return &open.back().key;
    const auto found = Position(handle);
    return found == open.end() ? nullptr : &found->key;
  }
  // Closes the handle; its key is freed when it was deleted and this was its last handle.
  bool Remove(HKEY handle, KeyTree& tree);
  std::size_t Count() const { return open.size() - closed; }

 private:
  static constexpr std::uintptr_t kHandleStep = 4;
  static constexpr std::size_t kLastFew = 4;

  // A closed handle stays as a hole (a null key) until holes are half of them.
  struct Entry {
    std::uintptr_t handle;
    OpenKey key;
  };
  // The last entry is never a hole: holes at the end go at once.
  bool IsLast(HKEY handle) const {
    return !open.empty() && open.back().handle == reinterpret_cast<std::uintptr_t>(handle);
  }
  // The open handle's entry, or end(): the search for one that is not the last.
  std::vector<Entry>::const_iterator Position(HKEY handle) const;

  std::uintptr_t next = 0x1000;
  std::vector<Entry> open;  // in handle order
  std::size_t closed = 0;
};

}  // namespace platform::registry_model
