/*
 * Records which keys refuse access and decides whether an open of a key is refused. SetRefusal
 * stores a root index and a path below that root; Refuses rebuilds the path from a key's parents
 * and compares it without regard to case. Only that text links the two, so a refusal can be set
 * before its key exists.
 */
#include "platform/posix/registry_test_hooks.h"

#include <utility>

#include "platform/registry.h"
#include "platform/text.h"

namespace platform::stand_in {
namespace {

constexpr REGSAM kReadRights = KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY;
constexpr REGSAM kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY;

}  // namespace

bool TestHooks::Refuses(const KeyTree& tree, const KeyNode& key, REGSAM access) const {
  if (refusals.empty()) return false;
  std::u16string path;
  const KeyNode* root = &key;
  // Names go in front on the way up: for b under a, the path grows from b to \b to a\b. The root
  // adds no name, so its own path is empty.
  for (; root->Parent() != nullptr; root = root->Parent()) {
    path.insert(0, root->Name());
    if (root->Parent()->Parent() != nullptr) path.insert(0, u"\\");
  }
  for (const KeyRefusal& entry : refusals) {
    if (&tree.Root(static_cast<std::size_t>(entry.root)) != root ||
        lstrcmpiW(entry.path.c_str(), path.c_str()) != 0) {
      continue;
    }
    const bool refusesRead = entry.refusal == registry_testing::Refusal::kRead ||
                             entry.refusal == registry_testing::Refusal::kReadAndWrite;
    const bool refusesWrite = entry.refusal == registry_testing::Refusal::kWrite ||
                              entry.refusal == registry_testing::Refusal::kReadAndWrite;
    // The first match decides, as SetRefusal keeps one entry per root and path. One right in
    // common is enough to refuse.
    return (refusesRead && (access & kReadRights) != 0) ||
           (refusesWrite && (access & kWriteRights) != 0);
  }
  return false;
}

void TestHooks::SetRefusal(int root, std::u16string path, registry_testing::Refusal refusal) {
  for (auto entry = refusals.begin(); entry != refusals.end(); ++entry) {
    if (entry->root == root && lstrcmpiW(entry->path.c_str(), path.c_str()) == 0) {
      refusals.erase(entry);
      break;
    }
  }
  if (refusal != registry_testing::Refusal::kNone) {
    refusals.push_back({root, std::move(path), refusal});
  }
}

}  // namespace platform::stand_in
