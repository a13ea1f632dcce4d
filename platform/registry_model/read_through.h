#pragma once
// The platform's registry (platform/registry.h) read into key trees, for
// reading only: a key, or a key and everything below it, for whoever needs
// the machine's state as it stands (zurcheck, the state of a place before a
// change); and the backing that lets a registry in memory read through to the
// platform's registry the first time a call reaches a key, so that every
// change stays in memory.

#include <array>
#include <set>
#include <string_view>

#include "platform/platform.h"
#include "platform/registry.h"
#include "platform/registry_model/key_tree.h"

namespace platform::registry_model {

// Adds the values of the key at `path` below the predefined key `root` (an
// empty path: the root itself) to `into`, a key of `tree`, and a sub-key of
// `into` by name for each of its sub-keys, which `into` must not have yet.
// 0, ERROR_FILE_NOT_FOUND when there is no such key, or the status of the
// platform's call that failed. Throws std::bad_alloc.
LSTATUS ReadPlatformKey(HKEY root, std::u16string_view path, KeyTree& tree, KeyNode& into);

// The same for the key and everything below it: `into` gets the key's whole
// sub-tree.
LSTATUS ReadPlatformSubTree(HKEY root, std::u16string_view path, KeyTree& tree, KeyNode& into);

// Adds the key's one value of that name (empty: the default value) to `into`,
// under the name as given (the registry spells it as it was first set; the
// key's values, read whole, tell how); `into` gets nothing where the key has no
// such value. 0, ERROR_FILE_NOT_FOUND when there is no such key, or the status
// of the platform's call that failed. Throws std::bad_alloc.
LSTATUS ReadPlatformValue(HKEY root, std::u16string_view path, std::u16string_view name,
                          KeyTree& tree, KeyNode& into);

class ReadThroughBacking {
 public:
  static constexpr bool kReadsThrough = true;

  LONG BeginCall(KeyTree&, REGSAM& allowed) {
    allowed = ~REGSAM{0};
    return ERROR_SUCCESS;
  }
  // Access rights are those of the handles alone (registry_overlay.h says why).
  bool Refuses(const KeyTree&, const KeyNode&, REGSAM) const { return false; }
  // What the platform's registry can hold (platform/registry.h).
  bool HoldsKeyName(std::u16string_view name) const {
    return RegistryHoldsKeyName(name.data(), name.size());
  }
  bool HoldsValueName(std::u16string_view name) const {
    return RegistryHoldsValueName(name.data(), name.size());
  }
  // Reads the key into `tree` and into Before(), where the key is at the same
  // place. A key that is not there (gone since its parent was read) reads as
  // empty.
  LONG Reach(KeyTree& tree, KeyNode& key);

  // What was read, each key as it was when it was first reached; a sub-key
  // that no call has reached yet is there by name only, as in the registry's
  // tree. Whoever compares the two may bring it level with the registry's.
  KeyTree& Before() { return before; }
  // Whether a key of the registry's tree is known by name only, not read yet;
  // a root is by its index.
  bool IsUnread(const KeyNode& key) const { return unread.contains(&key); }
  bool IsRootUnread(std::size_t index) const { return !rootRead[index]; }

 private:
  KeyTree before;
  std::array<bool, kRootCount> rootRead{};
  std::set<const KeyNode*> unread;  // sub-keys of keys read, in the registry's tree
};

}  // namespace platform::registry_model
