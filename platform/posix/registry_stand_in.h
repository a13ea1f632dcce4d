#pragma once
// The process's one stand-in registry: the tree, its open handles, its file,
// and what tests have asked of it.

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "platform/posix/registry_handles.h"
#include "platform/posix/registry_session.h"
#include "platform/posix/registry_tree.h"
#include "platform/registry_testing.h"

namespace platform::stand_in {

class StandInRegistry {
 public:
  static StandInRegistry& Instance();

  // Whether a test made the key refuse an open with this access.
  bool Refuses(const KeyNode& key, REGSAM access) const;
  void SetRefusal(int root, std::u16string path, registry_testing::Refusal refusal);

  std::mutex mutex;
  KeyTree tree;
  HandleTable handles;
  StoreSession session;
  registry_testing::CallCounts calls;

 private:
  StandInRegistry() = default;

  struct KeyRefusal {
    int root;
    std::u16string path;
    registry_testing::Refusal refusal;
  };
  std::vector<KeyRefusal> refusals;
};

}  // namespace platform::stand_in
