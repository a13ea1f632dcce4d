#pragma once
// The process's one stand-in registry: the tree, its open handles, the
// session that holds its file, and what tests have asked of it.

#include <mutex>

#include "platform/posix/registry_handles.h"
#include "platform/posix/registry_session.h"
#include "platform/posix/registry_test_hooks.h"
#include "platform/posix/registry_tree.h"

namespace platform::stand_in {

class StandInRegistry {
 public:
  // Made by the first call and never destroyed, since the session's end at
  // exit runs after static destructors may have. Throws std::bad_alloc when
  // it cannot be made; the next call tries again.
  static StandInRegistry& Instance() {
    static StandInRegistry* const registry = Create();
    return *registry;
  }

  // Held for the length of each registry call: the functions may be called
  // from several threads, as on Windows.
  std::mutex callLock;
  KeyTree tree;
  HandleTable handles;
  TestHooks testHooks;
  StoreSession session{testHooks};

 private:
  StandInRegistry() = default;
  static StandInRegistry* Create();
};

}  // namespace platform::stand_in
