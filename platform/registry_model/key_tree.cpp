#include "platform/registry_model/key_tree.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace platform::registry_model {

bool SubKeyOrder::operator()(const std::unique_ptr<KeyNode>& left,
                             const std::unique_ptr<KeyNode>& right) const {
  return CompareFolded(left->Name(), right->Name()) < 0;
}
bool SubKeyOrder::operator()(const std::unique_ptr<KeyNode>& left,
                             std::u16string_view right) const {
  return CompareFolded(left->Name(), right) < 0;
}
bool SubKeyOrder::operator()(std::u16string_view left,
                             const std::unique_ptr<KeyNode>& right) const {
  return CompareFolded(left, right->Name()) < 0;
}

KeyNode::KeyNode(std::u16string_view name, KeyNode* parent)
    : name(name), parent(parent), depth(parent == nullptr ? 0 : parent->depth + 1) {}

KeyNode::~KeyNode() = default;

KeyNode* KeyNode::FindSubKey(std::u16string_view subKeyName) {
  const auto found = subKeys.find(subKeyName);
  return found == subKeys.end() ? nullptr : found->get();
}

const KeyNode* KeyNode::FindSubKey(std::u16string_view subKeyName) const {
  const auto found = subKeys.find(subKeyName);
  return found == subKeys.end() ? nullptr : found->get();
}

const KeyNode* KeyNode::LastSubKey() const {
  return subKeys.empty() ? nullptr : subKeys.rbegin()->get();
}

const KeyNode* KeyNode::SubKeyAt(std::size_t index) const {
  const std::size_t count = subKeys.size();
  if (index >= count) return nullptr;
  // From where the last call stood, or from the nearer end where that is nearer.
  const std::size_t fromLast = count - 1 - index;
  const std::size_t fromCursor =
      cursorIndex == kNoCursor ? count : std::max(index, cursorIndex) - std::min(index, cursorIndex);
  if (std::min(index, fromLast) < fromCursor) {
    if (index <= fromLast) {
      cursor = subKeys.begin();
      cursorIndex = 0;
    } else {
      cursor = std::prev(subKeys.end());
      cursorIndex = count - 1;
    }
  }
  for (; cursorIndex < index; ++cursorIndex) ++cursor;
  for (; cursorIndex > index; --cursorIndex) --cursor;
  return cursor->get();
}

KeyTree::KeyTree() {
  for (std::unique_ptr<KeyNode>& root : roots) root = std::make_unique<KeyNode>(u"", nullptr);
}

KeyTree::KeyTree(KeyTree&& other) noexcept
    : roots(std::move(other.roots)),
      keptOpen(std::move(other.keptOpen)),
      unsaved(other.unsaved) {}

KeyTree::~KeyTree() = default;

KeyNode& KeyTree::AddSubKey(KeyNode& parent, std::u16string_view name) {
  auto child = std::make_unique<KeyNode>(name, &parent);
  // Names mostly come in order (a store file, a script): tried at the end first.
  const auto added = parent.subKeys.insert(parent.subKeys.end(), std::move(child));
  parent.SubKeysChanged();
  unsaved = true;
  return **added;
}

void KeyTree::SetValue(KeyNode& key, std::u16string_view name, DWORD type, const BYTE* data,
                       std::size_t size) {
  const std::span<const BYTE> bytes(data, data == nullptr ? 0 : size);
  if (key.values.Set(name, type, bytes)) unsaved = true;
}

bool KeyTree::DeleteValue(KeyNode& key, std::u16string_view name) {
  if (!key.values.Remove(name)) return false;
  unsaved = true;
  return true;
}

void KeyTree::DeleteKey(KeyNode& key) noexcept {
  KeyNode& parent = *key.parent;
  const auto found = parent.subKeys.find(key.Name());
  parent.SubKeysChanged();
  Discard(parent.subKeys.extract(found));
  unsaved = true;
}

void KeyTree::Discard(SubKeySet::node_type taken) noexcept {
  KeyNode& key = *taken.value();
  // Bottom up: a key's sub-keys go first.
  while (!key.subKeys.empty()) Discard(key.subKeys.extract(key.subKeys.begin()));
  if (key.openHandles == 0) return;  // freed with `taken`
  key.deleted = true;
  key.parent = nullptr;
  key.SubKeysChanged();
  keptOpen.insert(std::move(taken));
}

void KeyTree::ReleaseHandle(KeyNode& key) noexcept {
  if (--key.openHandles != 0 || !key.deleted) return;
  const auto [first, last] = keptOpen.equal_range(key.Name());
  const auto found = std::find_if(first, last, [&key](const std::unique_ptr<KeyNode>& kept) {
    return kept.get() == &key;
  });
  if (found != last) keptOpen.erase(found);
}

void KeyTree::Clear() noexcept {
  for (const std::unique_ptr<KeyNode>& root : roots) {
    if (root->values.empty() && root->subKeys.empty()) continue;
    unsaved = true;
    root->values.Clear();
    while (!root->subKeys.empty()) Discard(root->subKeys.extract(root->subKeys.begin()));
    root->SubKeysChanged();
  }
}

void KeyTree::Replace(KeyTree&& other) noexcept {
  Clear();
  // Handles never stand for a root itself, so the roots can simply change
  // places: `other` keeps this tree's roots, now empty.
  std::swap(roots, other.roots);
  keptOpen.merge(other.keptOpen);
  unsaved = true;
}

}  // namespace platform::registry_model
