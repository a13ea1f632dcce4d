#include "platform/registry_model/key_tree.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace platform::registry_model {

bool SubKeyOrder::operator()(const KeyNode& left, const KeyNode& right) const {
  return CompareFolded(left.Name(), right.Name()) < 0;
}
bool SubKeyOrder::operator()(const KeyNode& left, std::u16string_view right) const {
  return CompareFolded(left.Name(), right) < 0;
}
bool SubKeyOrder::operator()(std::u16string_view left, const KeyNode& right) const {
  return CompareFolded(left, right.Name()) < 0;
}

// The sub-keys of a key that has or had some, where SubKeyAt last stood, and
// where the last name that was looked for and missing would go.
struct KeyNode::SubKeyList {
  static constexpr std::size_t kNoCursor = static_cast<std::size_t>(-1);

  // Forgets both places; whenever the sub-keys change.
  void Changed() {
    cursorIndex = kNoCursor;
    missingBefore = set.end();
  }

  // Whether `name` is known to be missing: it falls between missingBefore
  // and the sub-key before it.
  bool KnownMissing(std::u16string_view name) const {
    if (missingBefore != set.end() && CompareFolded(name, missingBefore->Name()) >= 0) {
      return false;
    }
    return missingBefore == set.begin() ||
           CompareFolded(std::prev(missingBefore)->Name(), name) < 0;
  }

  SubKeySet set;
  SubKeySet::const_iterator cursor;
  std::size_t cursorIndex = kNoCursor;
  // A new key is looked for more than once before it is made (opened for
  // writing, for reading, then created): a miss remembers where the name
  // would go, so the lookups after it and the insertion walk no further.
  // Names in order miss after the last sub-key: set.end(), the start.
  SubKeySet::const_iterator missingBefore = set.end();
};

namespace {

const SubKeySet kNoSubKeys;

}  // namespace

KeyNode::KeyNode(std::u16string_view name, KeyNode* parent)
    : name(name),
      parent(parent),
      depth(static_cast<std::uint16_t>(parent == nullptr ? 0 : parent->depth + 1)) {}

KeyNode::~KeyNode() = default;

SubKeyRange KeyNode::SubKeys() const {
  return SubKeyRange(subKeys == nullptr ? kNoSubKeys : subKeys->set);
}

KeyNode* KeyNode::FindSubKey(std::u16string_view subKeyName) {
  return const_cast<KeyNode*>(std::as_const(*this).FindSubKey(subKeyName));
}

const KeyNode* KeyNode::FindSubKey(std::u16string_view subKeyName) const {
  if (subKeys == nullptr || subKeys->set.empty()) return nullptr;
  SubKeyList& list = *subKeys;
  if (list.KnownMissing(subKeyName)) return nullptr;
  const auto found = list.set.lower_bound(subKeyName);
  if (found != list.set.end() && CompareFolded(found->Name(), subKeyName) == 0) return &*found;
  list.missingBefore = found;
  return nullptr;
}

const KeyNode* KeyNode::LastSubKey() const {
  return subKeys == nullptr || subKeys->set.empty() ? nullptr : &*subKeys->set.rbegin();
}

const KeyNode* KeyNode::SubKeyAt(std::size_t index) const {
  if (subKeys == nullptr || index >= subKeys->set.size()) return nullptr;
  SubKeyList& walk = *subKeys;
  const std::size_t count = walk.set.size();
  // From where the last call stood, or from the nearer end where that is nearer.
  const std::size_t fromLast = count - 1 - index;
  const std::size_t fromCursor = walk.cursorIndex == SubKeyList::kNoCursor
                                     ? count
                                     : std::max(index, walk.cursorIndex) -
                                           std::min(index, walk.cursorIndex);
  if (std::min(index, fromLast) < fromCursor) {
    if (index <= fromLast) {
      walk.cursor = walk.set.begin();
      walk.cursorIndex = 0;
    } else {
      walk.cursor = std::prev(walk.set.end());
      walk.cursorIndex = count - 1;
    }
  }
  for (; walk.cursorIndex < index; ++walk.cursorIndex) ++walk.cursor;
  for (; walk.cursorIndex > index; --walk.cursorIndex) --walk.cursor;
  return &*walk.cursor;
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
  if (parent.subKeys == nullptr) parent.subKeys = std::make_unique<KeyNode::SubKeyList>();
  KeyNode::SubKeyList& siblings = *parent.subKeys;
  // Where the lookup before it missed the name, or else the end: names mostly
  // come in order (a store file, a script). The set checks the hint itself.
  const auto added = siblings.set.emplace_hint(siblings.missingBefore, name, &parent);
  siblings.Changed();
  unsaved = true;
  return const_cast<KeyNode&>(*added);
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
  KeyNode::SubKeyList& siblings = *key.parent->subKeys;
  siblings.Changed();
  Discard(siblings.set.extract(siblings.set.find(key.Name())));
  unsaved = true;
}

void KeyTree::DiscardSubKeys(KeyNode& key) noexcept {
  if (key.subKeys == nullptr) return;
  SubKeySet& set = key.subKeys->set;
  while (!set.empty()) Discard(set.extract(set.begin()));
  key.subKeys.reset();
}

void KeyTree::Discard(SubKeySet::node_type taken) noexcept {
  KeyNode& key = taken.value();
  // Bottom up: a key's sub-keys go first.
  DiscardSubKeys(key);
  if (key.openHandles == 0) return;  // freed with `taken`
  key.deleted = true;
  key.parent = nullptr;
  keptOpen.insert(std::move(taken));
}

void KeyTree::ReleaseHandle(KeyNode& key) noexcept {
  if (--key.openHandles != 0 || !key.deleted) return;
  const auto [first, last] = keptOpen.equal_range(key.Name());
  const auto found =
      std::find_if(first, last, [&key](const KeyNode& kept) { return &kept == &key; });
  if (found != last) keptOpen.erase(found);
}

void KeyTree::Clear() noexcept {
  for (const std::unique_ptr<KeyNode>& root : roots) {
    if (root->values.empty() && root->SubKeys().empty()) continue;
    unsaved = true;
    root->values.Clear();
    DiscardSubKeys(*root);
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
