#pragma once
// The process's one stand-in registry: the registry in memory over the store
// file's session, and the seam that tests may install.

#include <mutex>
#include <string_view>

#include "platform/posix/registry_seam.h"
#include "platform/posix/registry_session.h"
#include "platform/posix/registry_store_file.h"
#include "platform/posix/registry_tree.h"
#include "platform/registry_model/in_memory_registry.h"

namespace platform::stand_in {

// What the store file adds to the registry's rules: its session, and the
// names that fit on its lines.
class StoreBacking {
 public:
  static constexpr bool kReadsThrough = false;

  explicit StoreBacking(StoreSession& session) : session(session) {}

  LONG BeginCall(KeyTree& tree, REGSAM& allowed) {
    allowed = session.AllowedAccess();
    return session.Begin(tree);
  }
  bool Refuses(const KeyTree& tree, const KeyNode& key, REGSAM access) const {
    return seam != nullptr && seam->Refuses(tree, key, access);
  }
  bool HoldsKeyName(std::u16string_view name) const {
    return IsStorableKeyName(name.data(), name.size());
  }
  bool HoldsValueName(std::u16string_view name) const {
    return IsStorableValueName(name.data(), name.size());
  }
  LONG Reach(KeyTree&, KeyNode&) { return ERROR_SUCCESS; }

  // Null but in the tests' build.
  RegistrySeam* seam = nullptr;

 private:
  StoreSession& session;
};

class StandInRegistry {
 public:
  // Made by the first call and never destroyed, since the session's end at
  // exit runs after static destructors may have. Throws std::bad_alloc when
  // it cannot be made; the next call tries again.
  static StandInRegistry& Instance() {
    static StandInRegistry* const registry = Create();
    return *registry;
  }

  KeyTree& Tree() { return registry.Tree(); }
  RegistrySeam* Seam() const { return store.seam; }

  // Held for the length of each registry call: the functions may be called
  // from several threads, as on Windows.
  std::mutex callLock;
  StoreSession session;
  StoreBacking store{session};
  registry_model::InMemoryRegistry<StoreBacking> registry{store};

 private:
  StandInRegistry() = default;
  static StandInRegistry* Create();
};

}  // namespace platform::stand_in
