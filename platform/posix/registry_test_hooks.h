#pragma once
// What tests ask of the stand-in registry, in one place: keys that refuse
// access, write-backs that fail, a hidden RegDeleteKeyExW, and counts of the
// calls that tell the two ways of deleting a key apart. The tool itself sets
// none of them (platform/registry_testing.h is how tests reach them).

#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/registry_tree.h"
#include "platform/registry_testing.h"

namespace platform::stand_in {

class TestHooks {
 public:
  // Whether a test made the key of this tree refuse an open with this access.
  bool Refuses(const KeyTree& tree, const KeyNode& key, REGSAM access) const;
  void SetRefusal(int root, std::u16string path, registry_testing::Refusal refusal);

  // The errno value every write-back of the store file fails with; 0: none fails.
  int writeBackError = 0;
  std::vector<registry_testing::WriteBackStep> writeBackSteps;
  bool deleteKeyExHidden = false;
  registry_testing::CallCounts calls;

 private:
  struct KeyRefusal {
    int root;
    std::u16string path;
    registry_testing::Refusal refusal;
  };
  std::vector<KeyRefusal> refusals;
};

}  // namespace platform::stand_in
