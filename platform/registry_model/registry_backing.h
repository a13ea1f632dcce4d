#pragma once
// What a registry in memory (in_memory_registry.h) takes from what lies
// beneath it: the POSIX stand-in's store file session, or the platform's own
// registry read through for zurcheck. The rules of the registry functions are
// the in-memory registry's; a backing adds only what its kind of registry has
// of its own: when its keys can be reached, which names it can hold, which
// access it refuses, and where a key's contents come from.

#include <string_view>

#include "platform/platform.h"
#include "platform/registry_model/key_tree.h"

namespace platform::registry_model {

class RegistryBacking {
 public:
  virtual ~RegistryBacking() = default;

  // Before a call works on the tree (the store file's session begins here):
  // 0, or the status that the call fails with.
  virtual LONG BeginCall(KeyTree& tree) = 0;

  // The rights that any handle may use now: a read-only session takes away
  // the rights to change values and add sub-keys.
  virtual REGSAM AllowedAccess() const { return ~REGSAM{0}; }

  // Whether this access to the key is refused (ERROR_ACCESS_DENIED), beyond
  // the rights of the handle that it is reached through.
  virtual bool Refuses(const KeyTree& tree, const KeyNode& key, REGSAM access) const {
    (void)tree;
    (void)key;
    (void)access;
    return false;
  }

  // Whether a key or value of this name can be held, within the lengths that
  // every registry keeps to (kMaxKeyNameUnits, kMaxValueNameUnits), which the
  // in-memory registry checks itself.
  virtual bool HoldsKeyName(std::u16string_view name) const = 0;
  virtual bool HoldsValueName(std::u16string_view name) const = 0;

  // Whether keys get their contents when a call first reaches them (Reach);
  // otherwise the tree holds everything from the call's beginning on.
  bool ReadsThrough() const { return readsThrough; }
  // Gives a key of the tree that a call reaches its values and the names of
  // its sub-keys, the first time: 0, or the status that the call fails with.
  virtual LONG Reach(KeyTree& tree, KeyNode& key) {
    (void)tree;
    (void)key;
    return ERROR_SUCCESS;
  }

 protected:
  explicit RegistryBacking(bool readsThrough) : readsThrough(readsThrough) {}

 private:
  bool readsThrough;
};

}  // namespace platform::registry_model
