#pragma once
// The stand-in registry's open key handles. A handle value is never reused,
// so a closed or made-up handle is always recognised as unknown.

#include <cstddef>
#include <cstdint>
#include <unordered_map>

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
  const OpenKey* Find(HKEY handle) const;
  // Closes the handle; its key is freed when it was deleted and this was its last handle.
  bool Remove(HKEY handle, KeyTree& tree);
  std::size_t Count() const { return open.size(); }

 private:
  static constexpr std::uintptr_t kHandleStep = 4;

  std::uintptr_t next = 0x1000;
  std::unordered_map<std::uintptr_t, OpenKey> open;
};

}  // namespace platform::stand_in
