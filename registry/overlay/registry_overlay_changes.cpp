// The overlay's changes: what was read and what the overlay holds, compared
// key by key in key order, and what was read brought level on the way.
#include <algorithm>
#include <array>

#include "registry/overlay/registry_overlay.h"

namespace {

using platform::registry_model::KeyNode;
using platform::registry_model::KeyTree;
using platform::registry_model::kRootCount;

// The predefined roots in the model's order, HKEY_CLASSES_ROOT (0x80000000) first.
constexpr std::array<const char16_t*, kRootCount> kRootNames = {
    u"HKEY_CLASSES_ROOT",     u"HKEY_CURRENT_USER",   u"HKEY_LOCAL_MACHINE", u"HKEY_USERS",
    u"HKEY_PERFORMANCE_DATA", u"HKEY_CURRENT_CONFIG", u"HKEY_DYN_DATA",
};

std::u16string ChildPath(const std::u16string& parent, std::u16string_view name) {
  std::u16string path = parent;
  path += u'\\';
  path += name;
  return path;
}

template <typename Value>
KeyChange KeyValueChange(ChangeKind kind, const std::u16string& keyPath, const Value& value) {
  KeyChange change;
  change.kind = kind;
  change.keyPath = keyPath;
  change.isValue = true;
  change.valueName = value.Name();
  change.type = value.Type();
  change.data.assign(value.Data().begin(), value.Data().end());
  return change;
}

KeyChange WholeKeyChange(ChangeKind kind, const std::u16string& keyPath) {
  KeyChange change;
  change.kind = kind;
  change.keyPath = keyPath;
  return change;
}

// A key that only `held` has, with everything below it; copied into `before`.
void AddCreatedKey(const KeyNode& created, KeyTree& before, KeyNode& beforeParent,
                   const std::u16string& path, std::vector<KeyChange>& changes) {
  changes.push_back(WholeKeyChange(ChangeKind::kCreated, path));
  KeyNode& copy = before.AddSubKey(beforeParent, created.Name());
  for (const auto& value : created.Values()) {
    changes.push_back(KeyValueChange(ChangeKind::kCreated, path, value));
    before.SetValue(copy, value.Name(), value.Type(), value.Data().data(), value.Data().size());
  }
  for (const KeyNode& child : created.SubKeys()) {
    AddCreatedKey(child, before, copy, ChildPath(path, child.Name()), changes);
  }
}

// A key that only `before` has, with everything below it; deleted from `before`.
void AddRemovedKey(KeyNode& removed, KeyTree& before, const std::u16string& path,
                   std::vector<KeyChange>& changes) {
  changes.push_back(WholeKeyChange(ChangeKind::kRemoved, path));
  for (const auto& value : removed.Values()) {
    changes.push_back(KeyValueChange(ChangeKind::kRemoved, path, value));
  }
  while (!removed.SubKeys().empty()) {
    KeyNode& child = *removed.FindSubKey(removed.SubKeys().begin()->Name());
    AddRemovedKey(child, before, ChildPath(path, child.Name()), changes);
  }
  before.DeleteKey(removed);
}

void AddValueChanges(KeyNode& before, const KeyNode& held, KeyTree& beforeTree,
                     const std::u16string& path, std::vector<KeyChange>& changes) {
  for (const auto& value : held.Values()) {
    const auto previous = before.FindValue(value.Name());
    if (previous && previous->Type() == value.Type() &&
        std::ranges::equal(previous->Data(), value.Data())) {
      continue;
    }
    KeyChange change = KeyValueChange(
        !previous ? ChangeKind::kCreated : ChangeKind::kChanged, path, value);
    if (previous) {
      change.previousType = previous->Type();
      change.previousData.assign(previous->Data().begin(), previous->Data().end());
    }
    changes.push_back(std::move(change));
    beforeTree.SetValue(before, value.Name(), value.Type(), value.Data().data(),
                        value.Data().size());
  }
  std::vector<std::u16string> removed;
  for (const auto& value : before.Values()) {
    if (!held.FindValue(value.Name())) {
      changes.push_back(KeyValueChange(ChangeKind::kRemoved, path, value));
      removed.emplace_back(value.Name());
    }
  }
  for (const std::u16string& name : removed) beforeTree.DeleteValue(before, name);
}

}  // namespace

// Sub-keys in the order the registry enumerates them, the removed ones among
// those that stay.
void RegistryOverlay::CompareKeys(KeyNode& beforeKey, const KeyNode& heldKey,
                                  const std::u16string& path, std::vector<KeyChange>& changes) {
  KeyTree& before = readThrough.Before();
  AddValueChanges(beforeKey, heldKey, before, path, changes);

  struct Pair {
    std::u16string name;
    KeyNode* before;
    const KeyNode* held;
  };
  std::vector<Pair> pairs;
  for (const KeyNode& child : heldKey.SubKeys()) {
    pairs.push_back({std::u16string(child.Name()), beforeKey.FindSubKey(child.Name()), &child});
  }
  for (const KeyNode& child : beforeKey.SubKeys()) {
    if (heldKey.FindSubKey(child.Name()) == nullptr) {
      pairs.push_back({std::u16string(child.Name()), beforeKey.FindSubKey(child.Name()), nullptr});
    }
  }
  std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& left, const Pair& right) {
    return platform::registry_model::CompareFolded(left.name, right.name) < 0;
  });

  for (const Pair& pair : pairs) {
    const std::u16string childPath = ChildPath(path, pair.name);
    if (pair.before == nullptr) {
      AddCreatedKey(*pair.held, before, beforeKey, childPath, changes);
    } else if (pair.held == nullptr) {
      AddRemovedKey(*pair.before, before, childPath, changes);
    } else if (!readThrough.IsUnread(*pair.held)) {
      CompareKeys(*pair.before, *pair.held, childPath, changes);
    }
  }
}

std::vector<KeyChange> RegistryOverlay::TakeChanges() {
  std::vector<KeyChange> changes;
  for (std::size_t index = 0; index < kRootCount; ++index) {
    if (readThrough.IsRootUnread(index)) continue;
    CompareKeys(readThrough.Before().Root(index), Tree().Root(index), kRootNames[index], changes);
  }
  return changes;
}
