/*
 * Copies keys of the platform's registry into key trees through calls that only open, query and
 * enumerate. One key is read as its values, then its sub-keys' names; the sub-tree read repeats
 * that for each child, while a single value has a path of its own. Reach does the one-key read on
 * demand: it fills the tree of what was read first, copies that into the registry's tree, and
 * records the new sub-keys as known by name only until a call reaches them.
 */
#include "platform/registry_model/read_through.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/registry_model/handle_table.h"

namespace platform::registry_model {
namespace {

// Closes a key of the platform's registry when it goes.
class PlatformKey {
 public:
  PlatformKey() = default;
  // A copy would close the same handle a second time.
  PlatformKey(const PlatformKey&) = delete;
  PlatformKey& operator=(const PlatformKey&) = delete;
  ~PlatformKey() {
    if (key != nullptr) RegCloseKey(key);
  }
  HKEY key = nullptr;
};

LSTATUS ReadValues(HKEY key, KeyTree& tree, KeyNode& into) {
  DWORD longestName = 0;
  DWORD largestData = 0;
  LSTATUS status = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, &longestName, &largestData, nullptr, nullptr);
  // The longest name is reported without its NUL, hence the one unit more.
  std::vector<WCHAR> name(std::max<std::size_t>(longestName, kMaxKeyNameUnits) + 1);
  std::vector<BYTE> data(largestData);
  for (DWORD index = 0; status == ERROR_SUCCESS; ++index) {
    // Both lengths go in as room and come back as what was used, so each pass sets them anew.
    auto nameLength = static_cast<DWORD>(name.size());
    auto size = static_cast<DWORD>(data.size());
    DWORD type = 0;
    status = RegEnumValueW(key, index, name.data(), &nameLength, nullptr, &type,
                           data.empty() ? nullptr : data.data(), &size);
    if (status == ERROR_MORE_DATA) {
      // Grown since the query: the same index again, with room for it.
      name.resize(kMaxValueNameUnits + 1);
      // Doubling plus one makes the buffer grow even from empty, or when only the name was too
      // long: 100 bytes with a size of 40 become 201.
      data.resize(std::max<std::size_t>(size, data.size() * 2 + 1));
      // At index 0 this wraps round, and the loop's increment brings it back to 0, as DWORD is
      // unsigned.
      --index;
      status = ERROR_SUCCESS;
      continue;
    }
    if (status == ERROR_SUCCESS) {
      tree.SetValue(into, std::u16string_view(name.data(), nameLength), type, data.data(), size);
    }
  }
  return status == ERROR_NO_MORE_ITEMS ? ERROR_SUCCESS : status;
}

LSTATUS ReadSubKeyNames(HKEY key, KeyTree& tree, KeyNode& into) {
  WCHAR name[kMaxKeyNameUnits + 1];
  LSTATUS status = ERROR_SUCCESS;
  for (DWORD index = 0; status == ERROR_SUCCESS; ++index) {
    DWORD length = kMaxKeyNameUnits + 1;
    status = RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_SUCCESS) tree.AddSubKey(into, std::u16string_view(name, length));
  }
  return status == ERROR_NO_MORE_ITEMS ? ERROR_SUCCESS : status;
}

// The key's path below its root, and the root's index.
std::u16string PathBelowRoot(const KeyNode& key, std::size_t& rootIndex, const KeyTree& tree) {
  // Gathered from the key upwards and joined in reverse: for B below A the chain is B, A and the
  // path is A\B.
  std::vector<const KeyNode*> chain;
  const KeyNode* top = &key;
  for (; top->Parent() != nullptr; top = top->Parent()) chain.push_back(top);
  // The last root is taken without a comparison, once none before it matched.
  rootIndex = 0;
  while (rootIndex + 1 < kRootCount && &tree.Root(rootIndex) != top) ++rootIndex;
  std::u16string path;
  for (auto at = chain.rbegin(); at != chain.rend(); ++at) {
    if (!path.empty()) path += u'\\';
    path += (*at)->Name();
  }
  return path;
}

// Takes back what a read that failed part-way gave a key: values, and sub-keys
// that have nothing below them yet.
void Forget(KeyTree& tree, KeyNode& key) {
  while (!key.SubKeys().empty()) tree.DeleteKey(*key.FindSubKey(key.SubKeys().begin()->Name()));
  while (!key.Values().empty()) tree.DeleteValue(key, std::u16string(key.Values().begin()->Name()));
}

LSTATUS OpenForReading(HKEY root, std::u16string_view path, PlatformKey& key) {
  const std::u16string subKey(path);
  return RegOpenKeyExW(root, subKey.empty() ? nullptr : subKey.c_str(), 0, KEY_READ, &key.key);
}

}  // namespace

// On a failure `into` keeps what was added so far; Reach takes that back with Forget.
LSTATUS ReadPlatformKey(HKEY root, std::u16string_view path, KeyTree& tree, KeyNode& into) {
  PlatformKey key;
  if (const LSTATUS status = OpenForReading(root, path, key); status != ERROR_SUCCESS) {
    return status;
  }
  if (const LSTATUS status = ReadValues(key.key, tree, into); status != ERROR_SUCCESS) {
    return status;
  }
  return ReadSubKeyNames(key.key, tree, into);
}

LSTATUS ReadPlatformSubTree(HKEY root, std::u16string_view path, KeyTree& tree, KeyNode& into) {
  if (const LSTATUS status = ReadPlatformKey(root, path, tree, into); status != ERROR_SUCCESS) {
    return status;
  }
  std::u16string childPath(path);
  if (!childPath.empty()) childPath += u'\\';
  // The length with its separator, to which the one buffer is cut back before each child's name is
  // added.
  const std::size_t parentLength = childPath.size();
  for (const KeyNode& child : into.SubKeys()) {
    childPath.resize(parentLength);
    childPath += child.Name();
    // The range gives const keys, so the child is looked up again to be filled. The recursion adds
    // below the child, never to `into`, so the walk stays valid.
    KeyNode& below = *into.FindSubKey(child.Name());
    const LSTATUS status = ReadPlatformSubTree(root, childPath, tree, below);
    // Gone since its parent was read: it stays as an empty key.
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) return status;
  }
  return ERROR_SUCCESS;
}

LSTATUS ReadPlatformValue(HKEY root, std::u16string_view path, std::u16string_view name,
                          KeyTree& tree, KeyNode& into) {
  PlatformKey key;
  if (const LSTATUS status = OpenForReading(root, path, key); status != ERROR_SUCCESS) {
    return status;
  }
  const std::u16string valueName(name);
  DWORD type = 0;
  DWORD size = 0;
  LSTATUS status = RegQueryValueExW(key.key, valueName.c_str(), nullptr, &type, nullptr, &size);
  std::vector<BYTE> data;
  // At most four reads: the fourth ERROR_MORE_DATA is returned to the caller.
  for (int attempt = 1; status == ERROR_SUCCESS; ++attempt) {
    data.resize(size);
    status = RegQueryValueExW(key.key, valueName.c_str(), nullptr, &type,
                              data.empty() ? nullptr : data.data(), &size);
    if (status == ERROR_SUCCESS) {
      tree.SetValue(into, name, type, data.data(), size);
      return status;
    }
    // Grown since the query: again, at its new size, a few times.
    if (status == ERROR_MORE_DATA && attempt < 4) status = ERROR_SUCCESS;
  }
  // The key was opened by now, so not found here means the value alone is missing.
  return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
}

LONG ReadThroughBacking::Reach(KeyTree& tree, KeyNode& key) {
  std::size_t rootIndex = 0;
  if (key.Parent() == nullptr) {
    // A deleted key has no parent either, but it is no root and has nothing to read.
    if (key.IsDeleted()) return ERROR_SUCCESS;
    while (rootIndex + 1 < kRootCount && &tree.Root(rootIndex) != &key) ++rootIndex;
    if (rootRead[rootIndex]) return ERROR_SUCCESS;
  } else if (!unread.contains(&key)) {
    return ERROR_SUCCESS;
  }
  const std::u16string path = PathBelowRoot(key, rootIndex, tree);

  // Read once, into `before`; the registry's tree takes a copy.
  KeyNode* readKey = &before.Root(rootIndex);
  // For A\B this looks up A, then B from position 2; a root's empty path leaves the root itself.
  for (std::size_t from = 0; readKey != nullptr && from < path.size();) {
    const std::size_t end = std::min(path.find(u'\\', from), path.size());
    readKey = readKey->FindSubKey(std::u16string_view(path).substr(from, end - from));
    from = end + 1;
  }
  // Where `before` lacks the key, the read goes straight into the registry's tree and the copy
  // below is skipped.
  KeyTree& readTree = readKey != nullptr ? before : tree;
  KeyNode& target = readKey != nullptr ? *readKey : key;
  const LSTATUS status = ReadPlatformKey(RootHandle(rootIndex), path, readTree, target);
  if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
    Forget(readTree, target);  // so that the next call reads it anew
    return status;
  }
  if (&target != &key) {
    for (const StoredValue& value : target.Values()) {
      tree.SetValue(key, value.Name(), value.Type(), value.Data().data(), value.Data().size());
    }
    // Names come in folded order, so each is appended and the new list needs no sort.
    for (const KeyNode& child : target.SubKeys()) tree.AddSubKey(key, child.Name());
  }
  // Marked only after success, so a failed read is tried again.
  if (key.Parent() == nullptr) {
    rootRead[rootIndex] = true;
  } else {
    unread.erase(&key);
  }
  // Addresses can stand for keys here because a key never moves within its list.
  for (const KeyNode& child : key.SubKeys()) unread.insert(&child);
  return ERROR_SUCCESS;
}

}  // namespace platform::registry_model
