#pragma once
// An overlay of the registry: the registry in memory (platform/registry_model/)
// over a backing that reads through to the real registry. A key is read (its
// values and the names of its sub-keys, through the platform's registry
// functions, for reading only) the first time a call reaches it, and every
// later call works on the overlay; nothing is ever written to the real
// registry. So the overlay has the registry functions' rules, and refuses
// the names that the registry beneath it refuses.
//
// The registry's tree is what the overlay holds now; the backing's Before()
// is what it read, with the changes that TakeChanges handed out already
// counted in, so each batch of changes is what happened since the last one.
//
// Access rights are those of the overlay's own handles: a write that the
// real registry would refuse only to a program with more rights than this one
// cannot be foreseen without those rights, so the overlay allows it.

#include <string>
#include <vector>

#include "platform/registry_model/in_memory_registry.h"
#include "platform/registry_model/read_through.h"
#include "registry/overlay/key_change.h"

namespace overlay_parts {

// Made before the registry that reads through it, as a base that comes first.
struct WithReadThrough {
  platform::registry_model::ReadThroughBacking readThrough;
};

}  // namespace overlay_parts

class RegistryOverlay : private overlay_parts::WithReadThrough,
                        public platform::registry_model::InMemoryRegistry<
                            platform::registry_model::ReadThroughBacking> {
 public:
  RegistryOverlay() : InMemoryRegistry(readThrough) {}

  // What changed since the overlay was made or this was last called: every key
  // and value that differs between what was read and what the overlay holds,
  // in key order, a key before its values and its sub-keys. Afterwards what
  // was read is as what it holds.
  std::vector<KeyChange> TakeChanges();

 private:
  using KeyNode = platform::registry_model::KeyNode;

  // Adds the differences of two keys at `path` and of everything below them,
  // and makes `beforeKey` as `heldKey`.
  void CompareKeys(KeyNode& beforeKey, const KeyNode& heldKey, const std::u16string& path,
                   std::vector<KeyChange>& changes);
};

// The overlay behind zurcheck's registry functions; defined with them, in
// registry/functions/overlay.cpp.
RegistryOverlay& ProcessRegistryOverlay();
