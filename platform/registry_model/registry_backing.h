#pragma once
// What a registry in memory (in_memory_registry.h) takes from what lies
// beneath it: the POSIX stand-in's store file session, or the platform's own
// registry read through for zurcheck. The rules of the registry functions are
// the in-memory registry's; a backing adds only what its kind of registry has
// of its own: when its keys can be reached, which names it can hold, which
// access it refuses, and where a key's contents come from.

#include <concepts>
#include <string_view>

#include "platform/platform.h"
#include "platform/registry_model/key_tree.h"

namespace platform::registry_model {

template <typename Backing>
concept RegistryBacking = requires(Backing& backing, const Backing& constant, KeyTree& tree,
                                   KeyNode& key, REGSAM& allowed, std::u16string_view name) {
  // Before a call works on the tree (the store file's session begins here):
  // 0, or the status that the call fails with. `allowed` gets the rights that
  // any handle may use in the call: a read-only session takes away the rights
  // to change values and add sub-keys.
  { backing.BeginCall(tree, allowed) } -> std::same_as<LONG>;

  // Whether this access to a key of the tree is refused (ERROR_ACCESS_DENIED),
  // beyond the rights of the handle that it is reached through.
  { constant.Refuses(tree, key, allowed) } -> std::same_as<bool>;

  // Whether a key or value of this name can be held, within the lengths that
  // every registry keeps to (kMaxKeyNameUnits, kMaxValueNameUnits), which the
  // in-memory registry checks itself.
  { constant.HoldsKeyName(name) } -> std::same_as<bool>;
  { constant.HoldsValueName(name) } -> std::same_as<bool>;

  // Whether keys get their contents when a call first reaches them: then
  // Reach gives a key of the tree its values and the names of its sub-keys,
  // the first time (0, or the status that the call fails with). Otherwise the
  // tree holds everything from the call's beginning on.
  { Backing::kReadsThrough } -> std::convertible_to<bool>;
  { backing.Reach(tree, key) } -> std::same_as<LONG>;
};

}  // namespace platform::registry_model
