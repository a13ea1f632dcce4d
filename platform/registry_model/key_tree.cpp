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

// Where SubKeyAt last stood, and the index by name, for a key with many sub-keys.
struct ManySubKeys {
  static constexpr std::size_t kNoCursor = static_cast<std::size_t>(-1);

  SubKeyIndex byName;
  bool indexed = false;  // whether byName holds every sub-key
  SubKeyNodes::const_iterator cursor;
  std::size_t cursorIndex = kNoCursor;
  // The last sub-key in name order while the keys are out of order, so that
  // asking for it (as a store file's reader does for every key) sorts nothing.
  SubKeyNodes::const_iterator greatest;
  bool greatestKnown = false;
};

}  // namespace

// The sub-keys of a key that has or had some: in the order they were added,
// which is name order as long as each came after the last (a store file, a
// script); the name order is made when someone asks for it.
struct KeyNode::SubKeyList {
  // The sub-key of that name, or keys.end().
  SubKeyNodes::iterator Find(std::u16string_view name) {
    if (keys.empty()) return keys.end();
    if (inNameOrder) {
      // Names in order are new after the last, or the last itself.
      const int againstLast = CompareFolded(keys.back().Name(), name);
      if (againstLast < 0) return keys.end();
      if (againstLast == 0) return std::prev(keys.end());
    }
    if (const SubKeyIndex* index = Index()) {
      const auto found = index->find(name);
      return found == index->end() ? keys.end() : *found;
    }
    return std::find_if(keys.begin(), keys.end(), [name](const KeyNode& key) {
      return CompareFolded(key.Name(), name) == 0;
    });
  }

  // What a key with many sub-keys keeps beside them; null while they are few,
  // or when it could not be made (then each is looked at, and the next call
  // tries again).
  ManySubKeys* Many() noexcept {
    if (many != nullptr || keys.size() <= kIndexedSubKeys) return many.get();
    try {
      many = std::make_unique<ManySubKeys>();
    } catch (const std::bad_alloc&) {
    }
    return many.get();
  }

  SubKeyIndex* Index() noexcept {
    ManySubKeys* kept = Many();
    if (kept == nullptr) return nullptr;
    if (!kept->indexed) {
      try {
        kept->byName.reserve(keys.size());
        for (auto key = keys.begin(); key != keys.end(); ++key) kept->byName.insert(key);
        kept->indexed = true;
      } catch (const std::bad_alloc&) {
        kept->byName.clear();
        return nullptr;
      }
    }
    return &kept->byName;
  }

  // Whenever the keys change or move: SubKeyAt starts again from an end.
  void ForgetCursor() {
    if (many != nullptr) many->cursorIndex = ManySubKeys::kNoCursor;
  }

  // Sorts the keys by name, if an addition out of order left them unsorted.
  // Sorting relinks the list's nodes: no key moves, none is copied.
  void PutInNameOrder() {
    if (inNameOrder) return;
    keys.sort(SubKeyOrder{});
    inNameOrder = true;
    ForgetCursor();
  }

  SubKeyNodes keys;
  bool inNameOrder = true;
  std::unique_ptr<ManySubKeys> many;
};

namespace {

const SubKeyNodes kNoSubKeys;

}  // namespace

KeyNode::KeyNode(std::u16string_view name, KeyNode* parent)
    : parent(parent),
      nameUnits(static_cast<std::uint16_t>(name.size())),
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
  subKeys->PutInNameOrder();
  return SubKeyRange(subKeys->keys);
}

KeyNode* KeyNode::FindSubKey(std::u16string_view subKeyName) {
  return const_cast<KeyNode*>(std::as_const(*this).FindSubKey(subKeyName));
}

const KeyNode* KeyNode::FindSubKey(std::u16string_view subKeyName) const {
  if (subKeys == nullptr) return nullptr;
  const auto found = subKeys->Find(subKeyName);
  return found == subKeys->keys.end() ? nullptr : &*found;
}

const KeyNode* KeyNode::LastSubKey() const {
  if (subKeys == nullptr || subKeys->keys.empty()) return nullptr;
  SubKeyList& list = *subKeys;
  if (list.inNameOrder) return &list.keys.back();
  if (list.keys.size() <= kIndexedSubKeys) {
    return &*std::max_element(list.keys.begin(), list.keys.end(), SubKeyOrder{});
  }
  if (list.many != nullptr && list.many->greatestKnown) return &*list.many->greatest;
  list.PutInNameOrder();
  return &list.keys.back();
}

const KeyNode* KeyNode::SubKeyAt(std::size_t index) const {
  if (subKeys == nullptr || index >= subKeys->keys.size()) return nullptr;
  SubKeyList& list = *subKeys;
  list.PutInNameOrder();
  const std::size_t count = list.keys.size();
  const std::size_t fromLast = count - 1 - index;
  ManySubKeys* many = list.Many();
  if (many == nullptr) {
    // Few keys (or no room to remember a place): from the nearer end.
    return index <= fromLast ? &*std::next(list.keys.begin(), static_cast<std::ptrdiff_t>(index))
                             : &*std::prev(list.keys.end(), static_cast<std::ptrdiff_t>(fromLast + 1));
  }
  // From where the last call stood, or from the nearer end where that is nearer.
  const std::size_t fromCursor = many->cursorIndex == ManySubKeys::kNoCursor
                                     ? count
                                     : std::max(index, many->cursorIndex) -
                                           std::min(index, many->cursorIndex);
  if (std::min(index, fromLast) < fromCursor) {
    if (index <= fromLast) {
      many->cursor = list.keys.begin();
      many->cursorIndex = 0;
    } else {
      many->cursor = std::prev(list.keys.end());
      many->cursorIndex = count - 1;
    }
  }
  for (; many->cursorIndex < index; ++many->cursorIndex) ++many->cursor;
  for (; many->cursorIndex > index; --many->cursorIndex) --many->cursor;
  return &*many->cursor;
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
  const bool stillInNameOrder =
      siblings.inNameOrder &&
      (siblings.keys.empty() || CompareFolded(siblings.keys.back().Name(), name) < 0);
  siblings.keys.emplace_back(name, &parent);
  const auto added = std::prev(siblings.keys.end());
  ManySubKeys* many = siblings.many.get();
  if (many != nullptr && many->indexed) {
    try {
      many->byName.insert(added);
    } catch (const std::bad_alloc&) {
      siblings.keys.pop_back();
      throw;
    }
  }
  if (many != nullptr && !stillInNameOrder) {
    if (siblings.inNameOrder) {
      many->greatest = std::prev(added);  // the last one before this, which came out of order
      many->greatestKnown = true;
    } else if (many->greatestKnown && CompareFolded(many->greatest->Name(), name) < 0) {
      many->greatest = added;
    }
  }
  siblings.inNameOrder = stillInNameOrder;
  siblings.ForgetCursor();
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
  KeyNode::SubKeyList& siblings = *key.parent->subKeys;
  const auto found = siblings.Find(key.Name());
  if (ManySubKeys* many = siblings.many.get(); many != nullptr) {
    if (many->indexed) many->byName.erase(found);
    if (many->greatestKnown && &*many->greatest == &key) many->greatestKnown = false;
  }
  siblings.ForgetCursor();
  Discard(siblings.keys, found);
  unsaved = true;
}

void KeyTree::DiscardSubKeys(KeyNode& key) noexcept {
  if (key.subKeys == nullptr) return;
  SubKeyNodes& keys = key.subKeys->keys;
  while (!keys.empty()) Discard(keys, keys.begin());
  key.subKeys.reset();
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
