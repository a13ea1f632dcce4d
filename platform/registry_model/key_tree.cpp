#include "platform/registry_model/key_tree.h"

#include <algorithm>
#include <iterator>
#include <new>
#include <unordered_set>
#include <utility>
#include <vector>

namespace platform::registry_model {

bool SubKeyOrder::operator()(const KeyNode& left, const KeyNode& right) const {
  return CompareFolded(left.Name(), right.Name()) < 0;
}

namespace {

// Up to this many sub-keys a look at each finds a name as fast as an index.
constexpr std::size_t kIndexedSubKeys = 16;

// A sub-key as the index holds it: by the node before it, which a list
// linked one way needs to take the key out. Deleting the key before it
// changes that node, not the sub-key's name, so not its place in the index.
struct SubKeyPlace {
  KeyNode& Key() const { return *std::next(before); }
  mutable SubKeyNodes::iterator before;
};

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
  std::size_t operator()(const SubKeyPlace& place) const { return (*this)(place.Key().Name()); }
};

struct FoldedNameEqual {
  using is_transparent = void;
  static std::u16string_view NameOf(std::u16string_view name) { return name; }
  static std::u16string_view NameOf(const SubKeyPlace& place) { return place.Key().Name(); }
  template <typename Left, typename Right>
  bool operator()(const Left& left, const Right& right) const {
    return CompareFolded(NameOf(left), NameOf(right)) == 0;
  }
};

using SubKeyIndex = std::unordered_set<SubKeyPlace, FoldedNameHash, FoldedNameEqual>;

}  // namespace

// The index by name, the last node and where SubKeyAt last stood, for a key
// with many sub-keys.
struct KeyNode::ManySubKeys {
  static constexpr std::size_t kNoCursor = static_cast<std::size_t>(-1);

  // The index of the sub-keys `keys`; null when it could not be made (then
  // each is looked at, and the next call tries again).
  SubKeyIndex* Index(SubKeyNodes& keys, std::size_t count) noexcept {
    if (!indexed) {
      try {
        byName.clear();
        byName.reserve(count);
        for (auto before = keys.before_begin(); std::next(before) != keys.end(); ++before) {
          byName.insert(SubKeyPlace{before});
        }
        indexed = true;
      } catch (const std::bad_alloc&) {
        byName.clear();
        return nullptr;
      }
    }
    return &byName;
  }

  SubKeyIndex byName;
  bool indexed = false;  // whether byName holds every sub-key as it is now
  SubKeyNodes::iterator last;
  SubKeyNodes::iterator cursor;
  std::size_t cursorIndex = kNoCursor;
  // The last sub-key in name order while the keys are out of order, so that
  // asking for it (as a store file's reader does for every key) sorts nothing.
  SubKeyNodes::iterator greatest;
  bool greatestKnown = false;
};

SubKeyNodes::iterator KeyNode::LastSubKeyNode() const {
  if (many != nullptr) return many->last;
  auto last = subKeys.before_begin();
  for (auto next = subKeys.begin(); next != subKeys.end(); ++next) last = next;
  return last;
}

SubKeyNodes::iterator KeyNode::FindSubKeyNode(std::u16string_view name) const {
  if (subKeyCount == 0) return subKeys.end();
  if (subKeysInNameOrder) {
    // Names in order are new after the last, or the last itself.
    const auto last = LastSubKeyNode();
    const int againstLast = CompareFolded(last->Name(), name);
    if (againstLast < 0) return subKeys.end();
    if (againstLast == 0) return last;
  }
  if (ManySubKeys* kept = Many()) {
    if (const SubKeyIndex* index = kept->Index(subKeys, subKeyCount)) {
      const auto found = index->find(name);
      return found == index->end() ? subKeys.end() : std::next(found->before);
    }
  }
  return std::find_if(subKeys.begin(), subKeys.end(), [name](const KeyNode& key) {
    return CompareFolded(key.Name(), name) == 0;
  });
}

SubKeyNodes::iterator KeyNode::BeforeSubKey(const KeyNode& subKey) const {
  if (many != nullptr && many->indexed) return many->byName.find(subKey.Name())->before;
  auto before = subKeys.before_begin();
  while (&*std::next(before) != &subKey) ++before;
  return before;
}

KeyNode::ManySubKeys* KeyNode::Many() const noexcept {
  if (many != nullptr || subKeyCount <= kIndexedSubKeys) return many.get();
  try {
    auto made = std::make_unique<ManySubKeys>();
    made->last = LastSubKeyNode();  // walked once, while `many` is null
    many = std::move(made);
  } catch (const std::bad_alloc&) {
  }
  return many.get();
}

void KeyNode::ForgetCursor() const noexcept {
  if (many != nullptr) many->cursorIndex = ManySubKeys::kNoCursor;
}

namespace {

// A key's place in a sort: its name's first folded units, in the order
// CompareFolded gives them, beside the list that holds the key alone.
struct SortedKey {
  static std::uint64_t FirstUnits(std::u16string_view name) {
    std::uint64_t first = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      first = (first << 16) | (i < name.size() ? FoldCase(name[i]) : 0u);
    }
    return first;
  }
  bool operator<(const SortedKey& other) const {
    if (firstUnits != other.firstUnits) return firstUnits < other.firstUnits;
    return SubKeyOrder{}(key.front(), other.key.front());
  }
  std::uint64_t firstUnits;
  SubKeyNodes key;
};

// Sorts by taking each key into a list of its own, sorting those lists by
// their key's name and splicing them back: no key moves and none is copied.
// The sort runs over one block, most comparisons by the first units alone,
// where the list's own sort walks the scattered keys once per pass (a second
// for a million keys); it is left to that for a few keys, and where the
// block cannot be had.
void SortByName(SubKeyNodes& keys, std::size_t count) {
  std::vector<SortedKey> each;
  try {
    if (count > kIndexedSubKeys) each.reserve(count);
  } catch (const std::bad_alloc&) {
  }
  if (each.capacity() < count) {
    keys.sort(SubKeyOrder{});
    return;
  }
  while (!keys.empty()) {
    each.push_back({SortedKey::FirstUnits(keys.front().Name()), {}});
    each.back().key.splice_after(each.back().key.before_begin(), keys, keys.before_begin());
  }
  std::sort(each.begin(), each.end());
  auto last = keys.before_begin();
  for (SortedKey& one : each) {
    keys.splice_after(last, one.key, one.key.before_begin());
    ++last;
  }
}

}  // namespace

void KeyNode::PutSubKeysInNameOrder() const {
  if (subKeysInNameOrder) return;
  SortByName(subKeys, subKeyCount);
  subKeysInNameOrder = true;
  if (many != nullptr) {
    // Every key may have another before it now: the index is made again
    // when it is needed next, and until then nothing reads it.
    many->indexed = false;
    for (auto next = subKeys.begin(); next != subKeys.end(); ++next) many->last = next;
  }
  ForgetCursor();
}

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
  PutSubKeysInNameOrder();
  return SubKeyRange(subKeys, subKeyCount);
}

KeyNode* KeyNode::FindSubKey(std::u16string_view subKeyName) {
  return const_cast<KeyNode*>(std::as_const(*this).FindSubKey(subKeyName));
}

const KeyNode* KeyNode::FindSubKey(std::u16string_view subKeyName) const {
  const auto found = FindSubKeyNode(subKeyName);
  return found == subKeys.end() ? nullptr : &*found;
}

const KeyNode* KeyNode::LastSubKey() const {
  if (subKeyCount == 0) return nullptr;
  if (subKeysInNameOrder) return &*LastSubKeyNode();
  if (subKeyCount <= kIndexedSubKeys) {
    return &*std::max_element(subKeys.begin(), subKeys.end(), SubKeyOrder{});
  }
  if (many != nullptr && many->greatestKnown) return &*many->greatest;
  PutSubKeysInNameOrder();
  return &*LastSubKeyNode();
}

const KeyNode* KeyNode::SubKeyAt(std::size_t index) const {
  if (index >= subKeyCount) return nullptr;
  PutSubKeysInNameOrder();
  ManySubKeys* kept = Many();
  if (kept == nullptr) {
    // Few keys (or no room to remember a place): from the first.
    return &*std::next(subKeys.begin(), static_cast<std::ptrdiff_t>(index));
  }
  if (index + 1 == subKeyCount) {
    kept->cursor = kept->last;
    kept->cursorIndex = index;
    return &*kept->cursor;
  }
  if (kept->cursorIndex != ManySubKeys::kNoCursor && index < kept->cursorIndex &&
      kept->cursorIndex - index <= index) {
    // Back from where the last call stood, a step each through the index.
    if (const SubKeyIndex* byName = kept->Index(subKeys, subKeyCount)) {
      for (; kept->cursorIndex > index; --kept->cursorIndex) {
        kept->cursor = byName->find(kept->cursor->Name())->before;
      }
      return &*kept->cursor;
    }
  }
  // Onwards from where the last call stood, or from the first where that is nearer.
  if (kept->cursorIndex == ManySubKeys::kNoCursor || kept->cursorIndex > index ||
      index - kept->cursorIndex > index) {
    kept->cursor = subKeys.begin();
    kept->cursorIndex = 0;
  }
  for (; kept->cursorIndex < index; ++kept->cursorIndex) ++kept->cursor;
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
  KeyNode::ManySubKeys* many = parent.Many();
  const auto before = parent.LastSubKeyNode();
  const bool stillInNameOrder =
      parent.subKeysInNameOrder &&
      (parent.subKeyCount == 0 || CompareFolded(before->Name(), name) < 0);
  const auto added = parent.subKeys.emplace_after(before, name, &parent);
  if (many != nullptr && many->indexed) {
    try {
      many->byName.insert(SubKeyPlace{before});
    } catch (const std::bad_alloc&) {
      parent.subKeys.erase_after(before);
      throw;
    }
  }
  if (many != nullptr) {
    many->last = added;
    if (!stillInNameOrder) {
      if (parent.subKeysInNameOrder) {
        many->greatest = before;  // the last one before this, which came out of order
        many->greatestKnown = true;
      } else if (many->greatestKnown && CompareFolded(many->greatest->Name(), name) < 0) {
        many->greatest = added;
      }
    }
  }
  parent.subKeysInNameOrder = stillInNameOrder;
  ++parent.subKeyCount;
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
  const auto before = parent.BeforeSubKey(key);
  const auto after = std::next(std::next(before));
  if (KeyNode::ManySubKeys* many = parent.many.get(); many != nullptr) {
    if (many->indexed) {
      many->byName.erase(many->byName.find(key.Name()));
      // The key after it has another one before it now.
      if (after != parent.subKeys.end()) many->byName.find(after->Name())->before = before;
    }
    if (after == parent.subKeys.end()) many->last = before;
    if (many->greatestKnown && &*many->greatest == &key) many->greatestKnown = false;
  }
  parent.ForgetCursor();
  Discard(parent.subKeys, before);
  --parent.subKeyCount;
  unsaved = true;
}

void KeyTree::DiscardSubKeys(KeyNode& key) noexcept {
  while (!key.subKeys.empty()) Discard(key.subKeys, key.subKeys.before_begin());
  key.many.reset();
  key.subKeyCount = 0;
  key.subKeysInNameOrder = true;
}

void KeyTree::Discard(SubKeyNodes& siblings, SubKeyNodes::iterator before) noexcept {
  KeyNode& key = *std::next(before);
  // Bottom up: a key's sub-keys go first.
  DiscardSubKeys(key);
  if (key.openHandles == 0) {
    siblings.erase_after(before);
    return;
  }
  key.parent = nullptr;  // deleted
  keptOpen.splice_after(keptOpen.before_begin(), siblings, before);
}

void KeyTree::ReleaseHandle(KeyNode& key) noexcept {
  if (--key.openHandles != 0 || !key.IsDeleted()) return;
  for (auto before = keptOpen.before_begin(); std::next(before) != keptOpen.end(); ++before) {
    if (&*std::next(before) == &key) {
      keptOpen.erase_after(before);
      return;
    }
  }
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
  keptOpen.splice_after(keptOpen.before_begin(), other.keptOpen);
  unsaved = true;
}

}  // namespace platform::registry_model
