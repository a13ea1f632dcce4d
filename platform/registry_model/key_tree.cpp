#include "platform/registry_model/key_tree.h"

#include <algorithm>
#include <iterator>
#include <new>
#include <unordered_set>
#include <utility>

namespace platform::registry_model {

bool SubKeyOrder::operator()(const KeyNode& left, const KeyNode& right) const {
  return CompareFolded(left.Name(), right.Name()) < 0;
}

namespace {

// Up to this many sub-keys a look at each finds a name as fast as an index.
constexpr std::size_t kIndexedSubKeys = 16;

// Sub-keys by folded name, for a lookup by a view that copies nothing.
struct FoldedNameHash {
  using is_transparent = void;
  std::size_t operator()(std::u16string_view name) const noexcept {
    std::size_t hash = 14695981039346656037u;  // FNV-1a over the folded units
    for (const char16_t unit : name) hash = (hash ^ FoldCase(unit)) * 1099511628211u;
    return hash;
  }
  // Not noexcept, so that the index keeps each key's hash beside it (as the
  // standard library does for a hash that may throw): growing the index and
  // most misses then never read the key itself, a cache miss each.
  std::size_t operator()(SubKeyNodes::iterator key) const { return (*this)(key->Name()); }
};

struct FoldedNameEqual {
  using is_transparent = void;
  static std::u16string_view NameOf(std::u16string_view name) { return name; }
  static std::u16string_view NameOf(SubKeyNodes::iterator key) { return key->Name(); }
  template <typename Left, typename Right>
  bool operator()(const Left& left, const Right& right) const {
    return CompareFolded(NameOf(left), NameOf(right)) == 0;
  }
};

using SubKeyIndex = std::unordered_set<SubKeyNodes::iterator, FoldedNameHash, FoldedNameEqual>;

}  // namespace

// Where SubKeyAt last stood, and the index by name, for a key with many sub-keys.
struct KeyNode::ManySubKeys {
  static constexpr std::size_t kNoCursor = static_cast<std::size_t>(-1);

  // The index of the sub-keys `keys`; null when it could not be made (then
  // each is looked at, and the next call tries again).
  SubKeyIndex* Index(SubKeyNodes& keys) noexcept {
    if (!indexed) {
      try {
        byName.reserve(keys.size());
        for (auto key = keys.begin(); key != keys.end(); ++key) byName.insert(key);
        indexed = true;
      } catch (const std::bad_alloc&) {
        byName.clear();
        return nullptr;
      }
    }
    return &byName;
  }

  SubKeyIndex byName;
  bool indexed = false;  // whether byName holds every sub-key
  SubKeyNodes::const_iterator cursor;
  std::size_t cursorIndex = kNoCursor;
  // The last sub-key in name order while the keys are out of order, so that
  // asking for it (as a store file's reader does for every key) sorts nothing.
  SubKeyNodes::const_iterator greatest;
  bool greatestKnown = false;
};

SubKeyNodes::iterator KeyNode::FindSubKeyNode(std::u16string_view name) const {
  SubKeyNodes& keys = *subKeys;
  if (keys.empty()) return keys.end();
  if (subKeysInNameOrder) {
    // Names in order are new after the last, or the last itself.
    const int againstLast = CompareFolded(keys.back().Name(), name);
    if (againstLast < 0) return keys.end();
    if (againstLast == 0) return std::prev(keys.end());
  }
  if (ManySubKeys* kept = Many()) {
    if (const SubKeyIndex* index = kept->Index(keys)) {
      const auto found = index->find(name);
      return found == index->end() ? keys.end() : *found;
    }
  }
  return std::find_if(keys.begin(), keys.end(), [name](const KeyNode& key) {
    return CompareFolded(key.Name(), name) == 0;
  });
}

KeyNode::ManySubKeys* KeyNode::Many() const noexcept {
  if (many != nullptr || subKeys == nullptr || subKeys->size() <= kIndexedSubKeys) return many.get();
  try {
    many = std::make_unique<ManySubKeys>();
  } catch (const std::bad_alloc&) {
  }
  return many.get();
}

void KeyNode::ForgetCursor() const noexcept {
  if (many != nullptr) many->cursorIndex = ManySubKeys::kNoCursor;
}

void KeyNode::PutSubKeysInNameOrder() const {
  if (subKeysInNameOrder) return;
  subKeys->sort(SubKeyOrder{});
  subKeysInNameOrder = true;
  ForgetCursor();
}

namespace {

const SubKeyNodes kNoSubKeys;

}  // namespace

KeyNode::KeyNode(std::u16string_view name, KeyNode* parent)
    : parent(parent),
      nameUnits(static_cast<std::uint8_t>(name.size())),
      depth(static_cast<std::uint16_t>(parent == nullptr ? 0 : parent->depth + 1)) {
  char16_t* units = nameRoom.shortName.data();
  if (name.size() > kShortNameUnits) {
    nameRoom.longName = new char16_t[name.size() + 1]{};
    units = nameRoom.longName;
  }
  std::copy(name.begin(), name.end(), units);
}

KeyNode::~KeyNode() {
  if (nameUnits > kShortNameUnits) delete[] nameRoom.longName;
}

SubKeyRange KeyNode::SubKeys() const {
  if (subKeys == nullptr) return SubKeyRange(kNoSubKeys);
  PutSubKeysInNameOrder();
  return SubKeyRange(*subKeys);
}

KeyNode* KeyNode::FindSubKey(std::u16string_view subKeyName) {
  return const_cast<KeyNode*>(std::as_const(*this).FindSubKey(subKeyName));
}

const KeyNode* KeyNode::FindSubKey(std::u16string_view subKeyName) const {
  if (subKeys == nullptr) return nullptr;
  const auto found = FindSubKeyNode(subKeyName);
  return found == subKeys->end() ? nullptr : &*found;
}

const KeyNode* KeyNode::LastSubKey() const {
  if (subKeys == nullptr || subKeys->empty()) return nullptr;
  SubKeyNodes& keys = *subKeys;
  if (subKeysInNameOrder) return &keys.back();
  if (keys.size() <= kIndexedSubKeys) return &*std::max_element(keys.begin(), keys.end(), SubKeyOrder{});
  if (many != nullptr && many->greatestKnown) return &*many->greatest;
  PutSubKeysInNameOrder();
  return &keys.back();
}

const KeyNode* KeyNode::SubKeyAt(std::size_t index) const {
  if (subKeys == nullptr || index >= subKeys->size()) return nullptr;
  SubKeyNodes& keys = *subKeys;
  PutSubKeysInNameOrder();
  const std::size_t count = keys.size();
  const std::size_t fromLast = count - 1 - index;
  ManySubKeys* kept = Many();
  if (kept == nullptr) {
    // Few keys (or no room to remember a place): from the nearer end.
    return index <= fromLast ? &*std::next(keys.begin(), static_cast<std::ptrdiff_t>(index))
                             : &*std::prev(keys.end(), static_cast<std::ptrdiff_t>(fromLast + 1));
  }
  // From where the last call stood, or from the nearer end where that is nearer.
  const std::size_t fromCursor = kept->cursorIndex == ManySubKeys::kNoCursor
                                     ? count
                                     : std::max(index, kept->cursorIndex) -
                                           std::min(index, kept->cursorIndex);
  if (std::min(index, fromLast) < fromCursor) {
    if (index <= fromLast) {
      kept->cursor = keys.begin();
      kept->cursorIndex = 0;
    } else {
      kept->cursor = std::prev(keys.end());
      kept->cursorIndex = count - 1;
    }
  }
  for (; kept->cursorIndex < index; ++kept->cursorIndex) ++kept->cursor;
  for (; kept->cursorIndex > index; --kept->cursorIndex) --kept->cursor;
  return &*kept->cursor;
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
  if (parent.subKeys == nullptr) parent.subKeys = std::make_unique<SubKeyNodes>();
  SubKeyNodes& siblings = *parent.subKeys;
  const bool stillInNameOrder =
      parent.subKeysInNameOrder &&
      (siblings.empty() || CompareFolded(siblings.back().Name(), name) < 0);
  siblings.emplace_back(name, &parent);
  const auto added = std::prev(siblings.end());
  KeyNode::ManySubKeys* many = parent.many.get();
  if (many != nullptr && many->indexed) {
    try {
      many->byName.insert(added);
    } catch (const std::bad_alloc&) {
      siblings.pop_back();
      throw;
    }
  }
  if (many != nullptr && !stillInNameOrder) {
    if (parent.subKeysInNameOrder) {
      many->greatest = std::prev(added);  // the last one before this, which came out of order
      many->greatestKnown = true;
    } else if (many->greatestKnown && CompareFolded(many->greatest->Name(), name) < 0) {
      many->greatest = added;
    }
  }
  parent.subKeysInNameOrder = stillInNameOrder;
  parent.ForgetCursor();
  unsaved = true;
  return *added;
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
  const auto found = parent.FindSubKeyNode(key.Name());
  if (KeyNode::ManySubKeys* many = parent.many.get(); many != nullptr) {
    if (many->indexed) many->byName.erase(found);
    if (many->greatestKnown && &*many->greatest == &key) many->greatestKnown = false;
  }
  parent.ForgetCursor();
  Discard(*parent.subKeys, found);
  unsaved = true;
}

void KeyTree::DiscardSubKeys(KeyNode& key) noexcept {
  if (key.subKeys == nullptr) return;
  SubKeyNodes& keys = *key.subKeys;
  while (!keys.empty()) Discard(keys, keys.begin());
  key.subKeys.reset();
  key.many.reset();
  key.subKeysInNameOrder = true;
}

void KeyTree::Discard(SubKeyNodes& siblings, SubKeyNodes::iterator taken) noexcept {
  KeyNode& key = *taken;
  // Bottom up: a key's sub-keys go first.
  DiscardSubKeys(key);
  if (key.openHandles == 0) {
    siblings.erase(taken);
    return;
  }
  key.parent = nullptr;  // deleted
  keptOpen.splice(keptOpen.end(), siblings, taken);
}

void KeyTree::ReleaseHandle(KeyNode& key) noexcept {
  if (--key.openHandles != 0 || !key.IsDeleted()) return;
  const auto found =
      std::find_if(keptOpen.begin(), keptOpen.end(), [&key](const KeyNode& kept) { return &kept == &key; });
  if (found != keptOpen.end()) keptOpen.erase(found);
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
  keptOpen.splice(keptOpen.end(), other.keptOpen);
  unsaved = true;
}

}  // namespace platform::registry_model
