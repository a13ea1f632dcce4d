#include "platform/posix/registry_tree.h"

#include <cstddef>
#include <cstring>
#include <iterator>
#include <new>
#include <utility>

#include "platform/posix/case_folding.h"
#include "platform/posix/huge_pages.h"
#include "platform/posix/probe_run.h"
#include "platform/text.h"

namespace platform::stand_in {
namespace {

// Below this many sub-keys the sorted map alone finds as fast.
constexpr std::size_t kIndexedSubKeys = 16;

using posix::FoldedNameHash;

std::size_t TextLengthUpTo(LPCWSTR text, std::size_t limit) {
  std::size_t length = 0;
  while (length < limit && text[length] != 0) ++length;
  return length;
}

}  // namespace

bool CaseInsensitiveLess::operator()(const KeyName& left, const KeyName& right) const {
  return lstrcmpiW(left.c_str(), right.c_str()) < 0;
}
bool CaseInsensitiveLess::operator()(LPCWSTR left, const KeyName& right) const {
  return lstrcmpiW(left, right.c_str()) < 0;
}
bool CaseInsensitiveLess::operator()(const KeyName& left, LPCWSTR right) const {
  return lstrcmpiW(left.c_str(), right) < 0;
}

// Every key below a root is the value of an entry in its parent's map, whose
// key is the name: found from the key's own address, as a pointer to the name
// would take 8 bytes in each of a million keys.
std::u16string_view KeyNode::Name() const {
  if (depth == 0) return {u"", 0};
  using Entry = Children::value_type;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
  constexpr std::size_t kKeyOffset = offsetof(Entry, second);
#pragma GCC diagnostic pop
  return reinterpret_cast<const Entry*>(reinterpret_cast<const char*>(this) - kKeyOffset)
      ->first.View();
}

KeyNode* KeyNode::FindSubKey(LPCWSTR subKeyName) {
  if (many == nullptr || many->slots.empty()) {
    const auto found = children.find(subKeyName);
    return found == children.end() ? nullptr : &found->second;
  }
  if (many->missing && lstrcmpiW(many->lastMissing.c_str(), subKeyName) == 0) return nullptr;
  const std::vector<KeyNode*>& slots = many->slots;
  const std::uint32_t hash = FoldedNameHash(subKeyName);
  const std::size_t mask = slots.size() - 1;
  for (std::size_t slot = hash & mask; slots[slot] != nullptr; slot = (slot + 1) & mask) {
    KeyNode* child = slots[slot];
    if (child->nameHash == hash && lstrcmpiW(child->Name().data(), subKeyName) == 0) return child;
  }
  // Kept for the next lookups of the same name; a name too long for any key
  // is not worth keeping.
  many->missing = false;
  if (TextLengthUpTo(subKeyName, kMaxKeyNameUnits + 1) <= kMaxKeyNameUnits) {
    try {
      many->lastMissing.assign(subKeyName);
      many->missing = true;
    } catch (const std::bad_alloc&) {
      // Only the next lookup of the name costs more.
    }
  }
  return nullptr;
}

void KeyNode::SubKeysChanged() {
  if (many == nullptr) return;
  many->missing = false;
  many->cursorIndex = static_cast<std::size_t>(-1);
}

void KeyNode::IndexSubKey(KeyNode& child) {
  std::vector<KeyNode*>& slots = many->slots;
  const std::size_t mask = slots.size() - 1;
  std::size_t slot = child.nameHash & mask;
  while (slots[slot] != nullptr) slot = (slot + 1) & mask;
  slots[slot] = &child;
}

void KeyNode::UnindexSubKey(const KeyNode& child) {
  if (many == nullptr || many->slots.empty()) return;
  std::vector<KeyNode*>& slots = many->slots;
  const std::size_t mask = slots.size() - 1;
  std::size_t hole = child.nameHash & mask;
  while (slots[hole] != &child) hole = (hole + 1) & mask;
  CloseProbeGap(
      slots, hole, [](const KeyNode* slot) { return slot == nullptr; },
      [](const KeyNode* slot) { return slot->nameHash; });
}

void KeyNode::RebuildIndex() {
  std::size_t size = 2 * kIndexedSubKeys;
  while (size < 2 * children.size()) size *= 2;
  if (many == nullptr) many = std::make_unique<ManySubKeys>();
  many->slots.assign(size, nullptr);
  for (auto& entry : children) IndexSubKey(entry.second);
}

KeyNode& KeyNode::AddSubKey(std::u16string_view subKeyName) {
  KeyName keyName(subKeyName);
  // Names usually arrive in order (a store file, a benchmark), so try the end first.
  auto hint = children.end();
  if (!children.empty() && !CaseInsensitiveLess{}(std::prev(hint)->first, keyName.c_str())) {
    hint = children.lower_bound(keyName.c_str());
  }
  const auto added =
      children.emplace_hint(hint, std::piecewise_construct,
                            std::forward_as_tuple(std::move(keyName)), std::forward_as_tuple());
  KeyNode& child = added->second;
  child.parent = this;
  child.depth = static_cast<std::uint16_t>(depth + 1);
  child.nameHash = FoldedNameHash(added->first.c_str());
  SubKeysChanged();
  if (many == nullptr || 2 * children.size() > many->slots.size()) {
    if (children.size() >= kIndexedSubKeys) RebuildIndex();
  } else {
    IndexSubKey(child);
  }
  return child;
}

const KeyNode* KeyNode::SubKeyAt(std::size_t index) const {
  if (index >= children.size()) return nullptr;
  if (index == 0) return &children.begin()->second;
  if (many == nullptr) many = std::make_unique<ManySubKeys>();
  ManySubKeys& walk = *many;
  if (walk.cursorIndex == static_cast<std::size_t>(-1) || index < walk.cursorIndex) {
    walk.cursorIndex = 0;
    walk.cursor = children.begin();
  }
  for (; walk.cursorIndex < index; ++walk.cursorIndex) ++walk.cursor;
  return &walk.cursor->second;
}

bool KeyNode::SetValue(LPCWSTR valueName, DWORD type, const BYTE* data, std::size_t size) {
  return values.Set(valueName, type, data, size);
}

bool KeyNode::DeleteValue(LPCWSTR valueName) { return values.Remove(valueName); }

KeyTree::KeyTree() {
  for (auto& root : roots) root = std::make_unique<KeyNode>();
}

void KeyTree::Detach(KeyNode& key) {
  KeyNode& parent = *key.parent;
  parent.SubKeysChanged();
  parent.UnindexSubKey(key);
  auto node = parent.children.extract(parent.children.find(key.Name().data()));
  if (parent.children.empty()) parent.many.reset();
  if (key.openHandles == 0) return;  // the node, and the key, go here
  key.deleted = true;
  key.parent = nullptr;
  kept.emplace(&key, std::move(node));
}

KeyNode& KeyTree::AddSubKey(KeyNode& parent, std::u16string_view name) {
  posix::PreferHugePagesAsTheHeapGrows();
  unsaved = true;
  return parent.AddSubKey(name);
}

void KeyTree::SetValue(KeyNode& key, LPCWSTR name, DWORD type, const BYTE* data, std::size_t size) {
  if (key.SetValue(name, type, data, size)) unsaved = true;
}

bool KeyTree::DeleteValue(KeyNode& key, LPCWSTR name) {
  if (!key.DeleteValue(name)) return false;
  unsaved = true;
  return true;
}

void KeyTree::DeleteKey(KeyNode& key) {
  unsaved = true;
  Detach(key);
}

void KeyTree::ReleaseHandle(KeyNode& key) {
  if (--key.openHandles == 0 && key.deleted) kept.erase(&key);
}

void KeyTree::Clear() {
  // Depth first, so that each key kept for its handles is kept without sub-keys.
  struct Walk {
    KeyTree& tree;
    void ClearBelow(KeyNode& key) {
      key.values.Clear();
      while (!key.children.empty()) {
        KeyNode& child = key.children.begin()->second;
        ClearBelow(child);
        tree.Detach(child);
      }
    }
  };
  Walk walk{*this};
  for (auto& root : roots) {
    if (root->values.empty() && root->children.empty()) continue;
    unsaved = true;
    walk.ClearBelow(*root);
  }
}

void KeyTree::Replace(KeyTree&& other) {
  Clear();
  // Handles never stand for a root itself, so the roots can change places.
  roots.swap(other.roots);
  unsaved = true;
}

}  // namespace platform::stand_in
