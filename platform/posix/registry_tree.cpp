#include "platform/posix/registry_tree.h"

#include <cstring>
#include <iterator>

#include "platform/posix/case_folding.h"
#include "platform/text.h"

namespace platform::registry_store {
namespace {

const std::u16string kNoName;

// Below this many sub-keys the sorted map alone finds as fast.
constexpr std::size_t kIndexedSubKeys = 16;

// FNV-1a over the units as lstrcmpiW compares them, so that names it finds
// equal hash alike.
std::uint32_t FoldedNameHash(LPCWSTR name) {
  std::uint32_t hash = 2166136261u;
  for (; *name != 0; ++name) hash = (hash ^ posix::FoldCase(*name)) * 16777619u;
  return hash;
}

bool SameName(const std::u16string& stored, LPCWSTR name) {
  return lstrcmpiW(stored.c_str(), name == nullptr ? u"" : name) == 0;
}

}  // namespace

bool CaseInsensitiveLess::operator()(const std::u16string& left,
                                     const std::u16string& right) const {
  return lstrcmpiW(left.c_str(), right.c_str()) < 0;
}
bool CaseInsensitiveLess::operator()(LPCWSTR left, const std::u16string& right) const {
  return lstrcmpiW(left, right.c_str()) < 0;
}
bool CaseInsensitiveLess::operator()(const std::u16string& left, LPCWSTR right) const {
  return lstrcmpiW(left.c_str(), right) < 0;
}

const std::u16string& RegistryKey::Name() const { return name == nullptr ? kNoName : *name; }

RegistryKey* RegistryKey::FindSubKey(LPCWSTR subKeyName) {
  if (index == nullptr) {
    const auto found = children.find(subKeyName);
    return found == children.end() ? nullptr : &found->second;
  }
  const std::vector<RegistryKey*>& slots = *index;
  const std::uint32_t hash = FoldedNameHash(subKeyName);
  const std::size_t mask = slots.size() - 1;
  for (std::size_t slot = hash & mask; slots[slot] != nullptr; slot = (slot + 1) & mask) {
    RegistryKey* child = slots[slot];
    if (child->nameHash == hash && lstrcmpiW(child->name->c_str(), subKeyName) == 0) return child;
  }
  return nullptr;
}

void RegistryKey::IndexSubKey(RegistryKey& child) {
  std::vector<RegistryKey*>& slots = *index;
  const std::size_t mask = slots.size() - 1;
  std::size_t slot = child.nameHash & mask;
  while (slots[slot] != nullptr) slot = (slot + 1) & mask;
  slots[slot] = &child;
}

// Empties the child's slot and moves later entries of its probe run back, so
// that no lookup stops early at the gap.
void RegistryKey::UnindexSubKey(const RegistryKey& child) {
  if (index == nullptr) return;
  std::vector<RegistryKey*>& slots = *index;
  const std::size_t mask = slots.size() - 1;
  std::size_t hole = child.nameHash & mask;
  while (slots[hole] != &child) hole = (hole + 1) & mask;
  for (std::size_t next = (hole + 1) & mask; slots[next] != nullptr; next = (next + 1) & mask) {
    const std::size_t home = slots[next]->nameHash & mask;
    const bool reachableFromHome =
        hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
    if (!reachableFromHome) {
      slots[hole] = slots[next];
      hole = next;
    }
  }
  slots[hole] = nullptr;
}

void RegistryKey::RebuildIndex() {
  std::size_t slots = 2 * kIndexedSubKeys;
  while (slots < 2 * children.size()) slots *= 2;
  if (index == nullptr) index = std::make_unique<std::vector<RegistryKey*>>();
  index->assign(slots, nullptr);
  for (auto& entry : children) IndexSubKey(entry.second);
}

RegistryKey& RegistryKey::AddSubKey(std::u16string subKeyName) {
  // Names usually arrive in order (a store file, a benchmark), so try the end first.
  auto hint = children.end();
  if (!children.empty() && !CaseInsensitiveLess{}(std::prev(hint)->first, subKeyName)) {
    hint = children.lower_bound(subKeyName);
  }
  const auto added =
      children.emplace_hint(hint, std::piecewise_construct,
                            std::forward_as_tuple(std::move(subKeyName)), std::forward_as_tuple());
  RegistryKey& child = added->second;
  child.parent = this;
  child.name = &added->first;
  child.depth = depth + 1;
  child.nameHash = FoldedNameHash(added->first.c_str());
  cursorIndex = static_cast<std::size_t>(-1);
  if (index == nullptr || 2 * children.size() > index->size()) {
    if (children.size() >= kIndexedSubKeys) RebuildIndex();
  } else {
    IndexSubKey(child);
  }
  return child;
}

const RegistryKey* RegistryKey::SubKeyAt(std::size_t index) const {
  if (index >= children.size()) return nullptr;
  if (cursorIndex == static_cast<std::size_t>(-1) || index < cursorIndex) {
    cursorIndex = 0;
    cursor = children.begin();
  }
  for (; cursorIndex < index; ++cursorIndex) ++cursor;
  return &cursor->second;
}

const RegistryValue* RegistryKey::FindValue(LPCWSTR valueName) const {
  for (const RegistryValue& value : values) {
    if (SameName(value.name, valueName)) return &value;
  }
  return nullptr;
}

void RegistryKey::SetValue(LPCWSTR valueName, DWORD type, const BYTE* data, std::size_t size) {
  RegistryValue* value = const_cast<RegistryValue*>(FindValue(valueName));
  if (value == nullptr) {
    value = &values.emplace_back();
    value->name = valueName == nullptr ? u"" : valueName;
  }
  value->type = type;
  value->data.assign(data, data + size);
}

bool RegistryKey::DeleteValue(LPCWSTR valueName) {
  for (auto value = values.begin(); value != values.end(); ++value) {
    if (SameName(value->name, valueName)) {
      values.erase(value);
      return true;
    }
  }
  return false;
}

RegistryTree::RegistryTree() {
  for (auto& root : roots) root = std::make_unique<RegistryKey>();
}

void RegistryTree::Detach(RegistryKey& key) {
  RegistryKey& parent = *key.parent;
  parent.cursorIndex = static_cast<std::size_t>(-1);
  parent.UnindexSubKey(key);
  auto node = parent.children.extract(parent.children.find(key.Name()));
  if (parent.children.empty()) parent.index.reset();
  if (key.openHandles == 0) return;  // the node, and the key, go here
  key.deleted = true;
  key.parent = nullptr;
  kept.emplace(&key, std::move(node));
}

void RegistryTree::DeleteKey(RegistryKey& key) { Detach(key); }

void RegistryTree::ReleaseHandle(RegistryKey& key) {
  if (--key.openHandles == 0 && key.deleted) kept.erase(&key);
}

void RegistryTree::Clear() {
  // Depth first, so that each key kept for its handles is kept without sub-keys.
  struct Walk {
    RegistryTree& tree;
    void ClearBelow(RegistryKey& key) {
      key.values.clear();
      while (!key.children.empty()) {
        RegistryKey& child = key.children.begin()->second;
        ClearBelow(child);
        tree.Detach(child);
      }
    }
  };
  Walk walk{*this};
  for (auto& root : roots) walk.ClearBelow(*root);
}

void RegistryTree::Replace(RegistryTree&& other) {
  Clear();
  // Handles never stand for a root itself, so the roots can change places.
  roots.swap(other.roots);
}

}  // namespace platform::registry_store
