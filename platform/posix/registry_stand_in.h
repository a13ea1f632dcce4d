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
  static StandInRegistry& Instance();

  std::mutex mutex;
  KeyTree tree;
  HandleTable handles;
  TestHooks testHooks;
  StoreSession session{testHooks};

 private:
  StandInRegistry() = default;
};

}  // namespace platform::stand_in
