#include "support/registry_testing.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/posix/registry_stand_in.h"
#include "platform/registry.h"
#include "platform/registry_model/handle_table.h"
#include "platform/text.h"

namespace platform::registry_testing {
namespace {

using stand_in::KeyNode;
using stand_in::KeyTree;
using stand_in::SeamCall;
using stand_in::StandInRegistry;

// The standard rights are left out: KEY_READ and KEY_WRITE share READ_CONTROL, so counting it
// would make a read refusal hit opens for writing too.
constexpr REGSAM kReadRights = KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY;
constexpr REGSAM kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY;

class TestSeam final : public stand_in::RegistrySeam {
 public:
  void Called(SeamCall call) override {
    switch (call) {
      case SeamCall::kGetModuleHandle:
        ++counts.getModuleHandle;
        break;
      case SeamCall::kGetProcAddress:
        ++counts.getProcAddress;
        break;
      case SeamCall::kRegDeleteKeyEx:
        ++counts.regDeleteKeyEx;
        break;
      case SeamCall::kRegDeleteKey:
        ++counts.regDeleteKey;
        break;
    }
  }
  bool HidesRegDeleteKeyEx() const override { return deleteKeyExHidden; }

  // Builds the key's path by walking up to its root. For A\B it first inserts B and a backslash,
  // because A is not the root, then A without one, because its parent is. The root itself has the
  // empty path.
  bool Refuses(const KeyTree& tree, const KeyNode& key, REGSAM access) const override {
    if (refusals.empty()) return false;
    std::u16string path;
    const KeyNode* root = &key;
    for (; root->Parent() != nullptr; root = root->Parent()) {
      path.insert(0, root->Name());
      if (root->Parent()->Parent() != nullptr) path.insert(0, u"\\");
    }
    for (const KeyRefusal& entry : refusals) {
      // Comparing the root nodes keeps equal paths below different roots apart; the paths are
      // compared without regard to case.
      if (&tree.Root(static_cast<std::size_t>(entry.root)) != root ||
          lstrcmpiW(entry.path.c_str(), path.c_str()) != 0) {
        continue;
      }
      const bool refusesRead =
          entry.refusal == Refusal::kRead || entry.refusal == Refusal::kReadAndWrite;
      const bool refusesWrite =
          entry.refusal == Refusal::kWrite || entry.refusal == Refusal::kReadAndWrite;
      // The first match decides, since SetRefusal keeps at most one entry for a root and path.
      return (refusesRead && (access & kReadRights) != 0) ||
             (refusesWrite && (access & kWriteRights) != 0);
    }
    return false;
  }

  void SetRefusal(int root, std::u16string path, Refusal refusal) {
    // The old entry goes first, so a new refusal replaces it and kNone simply leaves it removed.
    std::erase_if(refusals, [&](const KeyRefusal& entry) {
      return entry.root == root && lstrcmpiW(entry.path.c_str(), path.c_str()) == 0;
    });
    if (refusal != Refusal::kNone) refusals.push_back({root, std::move(path), refusal});
  }

  CallCounts counts;
  bool deleteKeyExHidden = false;

 private:
  struct KeyRefusal {
    int root;
    std::u16string path;
    Refusal refusal;
  };
  std::vector<KeyRefusal> refusals;
};

TestSeam testSeam;

// The stand-in with the tests' seam in place, under its call lock.
class Registry {
 public:
  // The mutex is not recursive, so a function holding a Registry must not call another one here
  // that builds its own.
  Registry() : registry(StandInRegistry::Instance()), lock(registry.callLock) {
    registry.store.seam = &testSeam;
  }
  StandInRegistry* operator->() { return &registry; }

 private:
  // Declared before the lock, which is initialized from it.
  StandInRegistry& registry;
  std::lock_guard<std::mutex> lock;
};

}  // namespace

void UseInMemoryStore() {
  Registry registry;
  registry->session.KeepInMemory(registry->Tree());
}

void UseFileStore() {
  Registry registry;
  registry->session.UseFile();
}

void ResetStore() {
  Registry registry;
  // The session begins before the clearing because a file-backed store is read at that point; if
  // it cannot begin, nothing is cleared.
  if (registry->session.Begin(registry->Tree()) != ERROR_SUCCESS) return;
  registry->Tree().Clear();
}

void SetKeyRefusal(HKEY root, LPCWSTR path, Refusal refusal) {
  Registry registry;
  const int index = registry_model::RootIndex(root);
  if (index < 0) return;
  // A null path means the root itself, which Refuses sees as the empty path.
  testSeam.SetRefusal(index, path == nullptr ? u"" : path, refusal);
}

std::size_t OpenHandleCount() {
  Registry registry;
  return registry->registry.OpenHandleCount();
}

void HideRegDeleteKeyEx(bool hidden) {
  Registry registry;
  testSeam.deleteKeyExHidden = hidden;
}

CallCounts RegistryCallCounts() {
  Registry registry;
  // The copy is made while the lock is held. Nothing here sets the counts back, so a test compares
  // two readings.
  return testSeam.counts;
}

}  // namespace platform::registry_testing
