#include "platform/posix/registry_tree.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <new>
#include <utility>

#include "platform/posix/case_folding.h"
#include "platform/posix/huge_pages.h"
#include "platform/posix/probe_run.h"
#include "platform/text.h"

namespace platform::stand_in {
namespace {

// Below this many sub-keys the search tree alone finds as fast.
constexpr std::size_t kIndexedSubKeys = 16;

using posix::FoldedNameHash;

KeyNode& At(std::uint32_t number) { return KeyPool::At(number); }
std::uint32_t NumberOf(const KeyNode& key) { return KeyPool::NumberOf(key); }

std::size_t TextLengthUpTo(LPCWSTR text, std::size_t limit) {
  std::size_t length = 0;
  while (length < limit && text[length] != 0) ++length;
  return length;
}

// The same units in the same case: what the engine passes when it looks up a
// name again, and cheaper to see than equality in any case.
bool SameUnits(const std::u16string& kept, LPCWSTR name) {
  const char16_t* units = kept.c_str();
  while (*units == *name && *units != 0) {
    ++units;
    ++name;
  }
  return *units == *name;
}

}  // namespace

// The balanced search tree of one key's sub-keys, kept in the sub-keys' own
// links: `up`, `left`, `right` and `balance`, with the top in the owner.
class SiblingTree {
 public:
  explicit SiblingTree(KeyNode& owner) : owner(owner) {}

  static std::uint32_t First(const KeyNode& owner) {
    std::uint32_t number = owner.subKeysTop;
    if (number == 0) return 0;
    while (At(number).left != 0) number = At(number).left;
    return number;
  }
  static std::uint32_t Last(const KeyNode& owner) {
    std::uint32_t number = owner.subKeysTop;
    if (number == 0) return 0;
    while (At(number).right != 0) number = At(number).right;
    return number;
  }
  // The next sub-key in name order, or 0; a walk over all of them costs one
  // step for each.
  static std::uint32_t Next(std::uint32_t number) {
    const KeyNode& key = At(number);
    if (key.right != 0) {
      number = key.right;
      while (At(number).left != 0) number = At(number).left;
      return number;
    }
    std::uint32_t above = key.up;
    while (above != 0 && At(above).right == number) {
      number = above;
      above = At(above).up;
    }
    return above;
  }

  // The previous sub-key in name order, or 0.
  static std::uint32_t Previous(std::uint32_t number) {
    const KeyNode& key = At(number);
    if (key.left != 0) {
      number = key.left;
      while (At(number).right != 0) number = At(number).right;
      return number;
    }
    std::uint32_t above = key.up;
    while (above != 0 && At(above).left == number) {
      number = above;
      above = At(above).up;
    }
    return above;
  }

  static const KeyNode* Find(const KeyNode& owner, LPCWSTR name) {
    std::uint32_t number = owner.subKeysTop;
    while (number != 0) {
      const KeyNode& key = At(number);
      const int order = lstrcmpiW(name, key.name.c_str());
      if (order == 0) return &key;
      number = order < 0 ? key.left : key.right;
    }
    return nullptr;
  }

  // Links a key whose name is not in the tree yet, given the tree's last
  // key (0 for an empty tree).
  void Insert(KeyNode& key, std::uint32_t last) {
    // Names usually arrive in order (a store file, a script), so try the end first.
    if (last == 0 || lstrcmpiW(At(last).name.c_str(), key.name.c_str()) < 0) {
      Append(key, last);
      return;
    }
    std::uint32_t above = owner.subKeysTop;
    bool onLeft;
    for (;;) {
      KeyNode& candidate = At(above);
      // Among many siblings added out of order, each step down is likely a
      // cache miss: both children are fetched while the names compare.
      if (candidate.left != 0) __builtin_prefetch(&At(candidate.left));
      if (candidate.right != 0) __builtin_prefetch(&At(candidate.right));
      onLeft = lstrcmpiW(key.name.c_str(), candidate.name.c_str()) < 0;
      const std::uint32_t below = onLeft ? candidate.left : candidate.right;
      if (below == 0) break;
      above = below;
    }
    Link(key, above, onLeft ? Side::kLeft : Side::kRight);
  }

  // Links a key whose name comes after every name in the tree, given the
  // tree's last key (0 for an empty tree).
  void Append(KeyNode& key, std::uint32_t last) {
    if (last == 0) {
      key.up = key.left = key.right = 0;
      key.balance = 0;
      owner.subKeysTop = NumberOf(key);
      return;
    }
    Link(key, last, Side::kRight);
  }

  void Remove(KeyNode& key) {
    std::uint32_t number = NumberOf(key);
    if (key.left != 0 && key.right != 0) SwapWithNext(key);
    const std::uint32_t child = key.left != 0 ? key.left : key.right;
    std::uint32_t above = key.up;
    bool fromLeft = above != 0 && At(above).left == number;
    if (child != 0) At(child).up = above;
    Relink(above, number, child);
    key.up = key.left = key.right = 0;
    key.balance = 0;
    // Heights shrink upwards until a key stays as high as it was.
    while (above != 0) {
      KeyNode& node = At(above);
      node.balance = static_cast<std::int8_t>(node.balance + (fromLeft ? 1 : -1));
      if (node.balance == 1 || node.balance == -1) return;
      std::uint32_t top = above;
      if (node.balance != 0) {
        top = Rebalance(above);
        if (At(top).balance != 0) return;
      }
      above = At(top).up;
      if (above != 0) fromLeft = At(above).left == top;
    }
  }

  // A balanced tree of the keys in `numbers`, in that order; returns its top.
  static std::uint32_t BuildBalanced(const std::uint32_t* numbers, std::size_t count,
                                     std::uint32_t up, int& height) {
    if (count == 0) {
      height = 0;
      return 0;
    }
    const std::size_t middle = count / 2;
    const std::uint32_t number = numbers[middle];
    KeyNode& key = At(number);
    int leftHeight, rightHeight;
    key.left = BuildBalanced(numbers, middle, number, leftHeight);
    key.right = BuildBalanced(numbers + middle + 1, count - middle - 1, number, rightHeight);
    key.up = up;
    key.balance = static_cast<std::int8_t>(rightHeight - leftHeight);
    height = 1 + std::max(leftHeight, rightHeight);
    return number;
  }

 private:
  enum class Side { kLeft, kRight };

  // Makes the key a new leaf below `above`, then restores the balance: heights
  // grow upwards until a key balances out or one rotation restores them.
  void Link(KeyNode& key, std::uint32_t above, Side side) {
    const std::uint32_t number = NumberOf(key);
    key.up = above;
    key.left = key.right = 0;
    key.balance = 0;
    (side == Side::kLeft ? At(above).left : At(above).right) = number;
    for (std::uint32_t child = number; above != 0; child = above, above = At(above).up) {
      KeyNode& node = At(above);
      node.balance = static_cast<std::int8_t>(node.balance + (node.left == child ? -1 : 1));
      if (node.balance == 0) return;
      if (node.balance == 2 || node.balance == -2) {
        Rebalance(above);
        return;
      }
    }
  }

  // Makes `replacement` the child of `above` (the owner's top for 0) in place of `old`.
  void Relink(std::uint32_t above, std::uint32_t old, std::uint32_t replacement) {
    if (above == 0) {
      owner.subKeysTop = replacement;
    } else if (At(above).left == old) {
      At(above).left = replacement;
    } else {
      At(above).right = replacement;
    }
  }

  std::uint32_t RotateLeft(std::uint32_t number) {
    KeyNode& key = At(number);
    const std::uint32_t risen = key.right;
    KeyNode& top = At(risen);
    key.right = top.left;
    if (top.left != 0) At(top.left).up = number;
    top.up = key.up;
    Relink(key.up, number, risen);
    top.left = number;
    key.up = risen;
    key.balance = static_cast<std::int8_t>(key.balance - 1 - std::max<int>(top.balance, 0));
    top.balance = static_cast<std::int8_t>(top.balance - 1 + std::min<int>(key.balance, 0));
    return risen;
  }

  std::uint32_t RotateRight(std::uint32_t number) {
    KeyNode& key = At(number);
    const std::uint32_t risen = key.left;
    KeyNode& top = At(risen);
    key.left = top.right;
    if (top.right != 0) At(top.right).up = number;
    top.up = key.up;
    Relink(key.up, number, risen);
    top.right = number;
    key.up = risen;
    key.balance = static_cast<std::int8_t>(key.balance + 1 - std::min<int>(top.balance, 0));
    top.balance = static_cast<std::int8_t>(top.balance + 1 + std::max<int>(key.balance, 0));
    return risen;
  }

  // For a key whose sides differ in height by two; returns the new top of its subtree.
  std::uint32_t Rebalance(std::uint32_t number) {
    KeyNode& key = At(number);
    if (key.balance < 0) {
      if (At(key.left).balance > 0) RotateLeft(key.left);
      return RotateRight(number);
    }
    if (At(key.right).balance < 0) RotateRight(key.right);
    return RotateLeft(number);
  }

  // Swaps the places of a key with two children and of the next key in name
  // order, which has no left child; the keys themselves stay where handles
  // point to them.
  void SwapWithNext(KeyNode& key) {
    const std::uint32_t number = NumberOf(key);
    std::uint32_t nextNumber = key.right;
    while (At(nextNumber).left != 0) nextNumber = At(nextNumber).left;
    KeyNode& next = At(nextNumber);
    const std::uint32_t keyUp = key.up, keyLeft = key.left, keyRight = key.right;
    const std::uint32_t nextUp = next.up, nextRight = next.right;

    next.up = keyUp;
    Relink(keyUp, number, nextNumber);
    next.left = keyLeft;
    At(keyLeft).up = nextNumber;
    if (nextNumber == keyRight) {
      next.right = number;
      key.up = nextNumber;
    } else {
      next.right = keyRight;
      At(keyRight).up = nextNumber;
      key.up = nextUp;
      At(nextUp).left = number;
    }
    key.left = 0;
    key.right = nextRight;
    if (nextRight != 0) At(nextRight).up = number;
    std::swap(key.balance, next.balance);
  }

  KeyNode& owner;
};

SubKeyRange::const_iterator SubKeyRange::begin() const {
  key.SettleSubKeys();
  return const_iterator(SiblingTree::First(key));
}

SubKeyRange::const_iterator& SubKeyRange::const_iterator::operator++() {
  number = SiblingTree::Next(number);
  return *this;
}

const KeyNode* KeyNode::FindAmongSubKeys(LPCWSTR subKeyName) const {
  if (!IsIndexed()) return SiblingTree::Find(*this, subKeyName);
  if (many->missing && SameUnits(many->lastMissing, subKeyName)) return nullptr;
  const std::uint32_t hash = FoldedNameHash(subKeyName);
  // The last sub-key sorts after every other one, settled or not; the order
  // is only worth finding where the name may be present.
  using Place = ManySubKeys::Place;
  Place place = Place::kUnknown;
  if (many->MayHave(hash)) {
    const bool afterLast = lstrcmpiW(At(many->last).name.c_str(), subKeyName) < 0;
    place = afterLast ? Place::kAfterLast : Place::kNotAfterLast;
  }
  if (place == Place::kNotAfterLast) {
    if (!many->pending.empty()) IndexPendingSubKeys();
    const std::vector<ManySubKeys::Slot>& slots = many->slots;
    const std::size_t mask = slots.size() - 1;
    for (std::size_t slot = hash & mask; slots[slot].number != 0; slot = (slot + 1) & mask) {
      if (slots[slot].hash != hash) continue;
      const KeyNode& child = At(slots[slot].number);
      if (lstrcmpiW(child.name.c_str(), subKeyName) == 0) return &child;
    }
  }
  // Kept for the next lookups of the same name; a name too long for any key
  // is not worth keeping.
  many->missing = false;
  if (TextLengthUpTo(subKeyName, kMaxKeyNameUnits + 1) <= kMaxKeyNameUnits) {
    try {
      many->lastMissing.assign(subKeyName);
      many->missingHash = hash;
      many->missingPlace = place;
      many->missing = true;
    } catch (const std::bad_alloc&) {
      // Only the next lookup of the name costs more.
    }
  }
  return nullptr;
}

const KeyNode* KeyNode::LastSubKey() const {
  const std::uint32_t last = IsIndexed() ? many->last : SiblingTree::Last(*this);
  return last == 0 ? nullptr : &At(last);
}

void KeyNode::SubKeysChanged() {
  if (many == nullptr) return;
  many->missing = false;
  many->cursorIndex = static_cast<std::size_t>(-1);
}

void KeyNode::IndexSubKey(std::uint32_t hash, std::uint32_t number) {
  std::vector<ManySubKeys::Slot>& slots = many->slots;
  const std::size_t mask = slots.size() - 1;
  std::size_t slot = hash & mask;
  while (slots[slot].number != 0) slot = (slot + 1) & mask;
  slots[slot] = {hash, number};
  many->See(hash);
}

void KeyNode::IndexPendingSubKeys() const noexcept {
  std::vector<ManySubKeys::Slot>& pending = many->pending;
  KeyNode& owner = const_cast<KeyNode&>(*this);
  const std::size_t mask = many->slots.size() - 1;
  for (const ManySubKeys::Slot& entry : pending)
    __builtin_prefetch(&many->slots[entry.hash & mask]);
  for (const ManySubKeys::Slot& entry : pending) owner.IndexSubKey(entry.hash, entry.number);
  pending.clear();
}

void KeyNode::UnindexSubKey(const KeyNode& child) {
  if (!IsIndexed()) return;
  if (!many->pending.empty()) IndexPendingSubKeys();
  std::vector<ManySubKeys::Slot>& slots = many->slots;
  const std::size_t mask = slots.size() - 1;
  const std::uint32_t number = NumberOf(child);
  std::size_t hole = FoldedNameHash(child.name.c_str()) & mask;
  while (slots[hole].number != number) hole = (hole + 1) & mask;
  CloseProbeGap(
      slots, hole, [](const ManySubKeys::Slot& slot) { return slot.number == 0; },
      [](const ManySubKeys::Slot& slot) { return slot.hash; });
}

namespace {

// A sub-key by the first eight units of its folded name, which order most
// names without reading them again.
struct SortEntry {
  std::uint64_t high = 0, low = 0;
  std::uint32_t number = 0;
};

SortEntry SortEntryOf(std::uint32_t number) {
  SortEntry entry;
  entry.number = number;
  const char16_t* units = At(number).Name().data();
  std::size_t i = 0;
  for (; i < 8 && units[i] != 0; ++i) {
    const std::uint64_t folded = posix::FoldCase(units[i]);
    (i < 4 ? entry.high : entry.low) |= folded << (16 * (3 - i % 4));
  }
  return entry;
}

bool Before(const SortEntry& left, const SortEntry& right) {
  if (left.high != right.high) return left.high < right.high;
  if (left.low != right.low) return left.low < right.low;
  return lstrcmpiW(At(left.number).Name().data(), At(right.number).Name().data()) < 0;
}

}  // namespace

void KeyNode::SettleSubKeys() const noexcept {
  if (many == nullptr || many->unsettled.empty()) return;
  KeyNode& owner = const_cast<KeyNode&>(*this);
  std::vector<std::uint32_t>& unsettled = many->unsettled;
  // One by one costs a walk down the tree each; a merge costs a walk over all.
  const std::size_t settled = subKeyCount - unsettled.size();
  bool merged = false;
  if (unsettled.size() * std::bit_width(settled) > settled) {
    try {
      std::vector<SortEntry> added(unsettled.size());
      std::transform(unsettled.begin(), unsettled.end(), added.begin(), SortEntryOf);
      std::sort(added.begin(), added.end(), Before);
      std::vector<std::uint32_t> all;
      all.reserve(subKeyCount);
      auto next = added.begin();
      for (std::uint32_t number = SiblingTree::First(*this); number != 0;
           number = SiblingTree::Next(number)) {
        const SortEntry entry = SortEntryOf(number);
        for (; next != added.end() && Before(*next, entry); ++next) all.push_back(next->number);
        all.push_back(number);
      }
      for (; next != added.end(); ++next) all.push_back(next->number);
      int height;
      owner.subKeysTop = SiblingTree::BuildBalanced(all.data(), all.size(), 0, height);
      merged = true;
    } catch (const std::bad_alloc&) {
      // One by one, then.
    }
  }
  if (!merged) {
    for (const std::uint32_t number : unsettled) SiblingTree(owner).Insert(At(number), many->last);
  }
  unsettled.clear();
  unsettled.shrink_to_fit();
}

const KeyNode* KeyNode::SubKeyAt(std::size_t index) const {
  if (index >= subKeyCount) return nullptr;
  SettleSubKeys();
  if (index == 0) return &At(SiblingTree::First(*this));
  if (many == nullptr) many = std::make_unique<ManySubKeys>();
  ManySubKeys& walk = *many;
  // From the last position, or from either end where that is nearer: a walk
  // down the indexes, or at the last one as sub-keys are deleted from the
  // back, costs a step or a descent each, not a walk from the start.
  const std::size_t fromLast = subKeyCount - 1 - index;
  const bool hasCursor = walk.cursorIndex != static_cast<std::size_t>(-1);
  const std::size_t fromCursor =
      hasCursor ? std::max(index, walk.cursorIndex) - std::min(index, walk.cursorIndex) : index;
  if (!hasCursor || std::min(index, fromLast) < fromCursor) {
    if (index <= fromLast) {
      walk.cursorIndex = 0;
      walk.cursor = SiblingTree::First(*this);
    } else {
      walk.cursorIndex = subKeyCount - 1;
      walk.cursor = SiblingTree::Last(*this);
    }
  }
  for (; walk.cursorIndex < index; ++walk.cursorIndex) walk.cursor = SiblingTree::Next(walk.cursor);
  for (; walk.cursorIndex > index; --walk.cursorIndex) {
    walk.cursor = SiblingTree::Previous(walk.cursor);
  }
  return &At(walk.cursor);
}

bool KeyNode::SetValue(LPCWSTR valueName, DWORD type, const BYTE* data, std::size_t size) {
  return values.Set(valueName, type, data, size);
}

bool KeyNode::DeleteValue(LPCWSTR valueName) { return values.Remove(valueName); }

KeyTree::KeyTree() {
  for (std::uint32_t& root : roots) root = NumberOf(pool.Take());
}

KeyTree::KeyTree(KeyTree&& other) noexcept
    : pool(std::move(other.pool)),
      roots(std::exchange(other.roots, {})),
      kept(std::exchange(other.kept, 0)),
      keptCount(std::exchange(other.keptCount, 0)),
      unsaved(other.unsaved) {}

KeyTree::~KeyTree() {
  for (const std::uint32_t root : roots) {
    if (root == 0) continue;
    RemoveEverythingBelow(At(root));
    pool.Free(At(root));
  }
  while (kept != 0) {
    KeyNode& key = At(kept);
    Unkeep(key);
    pool.Free(key);
  }
}

void KeyTree::Keep(KeyNode& key) {
  key.deleted = true;
  key.parent = 0;
  key.up = key.left = 0;
  key.right = kept;
  if (kept != 0) At(kept).left = NumberOf(key);
  kept = NumberOf(key);
  ++keptCount;
}

void KeyTree::Unkeep(KeyNode& key) {
  if (key.left != 0) {
    At(key.left).right = key.right;
  } else {
    kept = key.right;
  }
  if (key.right != 0) At(key.right).left = key.left;
  key.left = key.right = 0;
  --keptCount;
}

void KeyTree::Discard(KeyNode& key) {
  if (key.openHandles == 0) {
    pool.Free(key);
  } else {
    Keep(key);
  }
}

// Takes the keys apart from the bottom up, following and cutting the links
// on the way down: no stack, and each key is visited a few times at most.
void KeyTree::RemoveEverythingBelow(KeyNode& top) {
  const std::uint32_t topNumber = NumberOf(top);
  top.SettleSubKeys();
  std::uint32_t number = top.subKeysTop;
  top.subKeysTop = 0;
  top.subKeyCount = 0;
  top.many.reset();
  while (number != 0) {
    KeyNode& key = At(number);
    key.SettleSubKeys();
    std::uint32_t* down = key.subKeysTop != 0 ? &key.subKeysTop
                          : key.left != 0     ? &key.left
                          : key.right != 0    ? &key.right
                                              : nullptr;
    if (down != nullptr) {
      number = std::exchange(*down, 0);
      continue;
    }
    number = key.up != 0 ? key.up : key.parent == topNumber ? 0 : key.parent;
    key.values.Clear();
    key.many.reset();
    key.subKeyCount = 0;
    key.up = 0;
    key.balance = 0;
    Discard(key);
  }
}

KeyNode& KeyTree::AddSubKey(KeyNode& parent, std::u16string_view name) {
  posix::PreferHugePagesAsTheHeapGrows();
  const std::size_t count = std::size_t{parent.subKeyCount} + 1;
  if (count > UINT32_MAX) throw std::bad_alloc();
  // Whatever can fail comes first, so that a failure adds nothing.
  const bool growIndex =
      count >= kIndexedSubKeys && (parent.many == nullptr || 2 * count > parent.many->slots.size());
  std::vector<KeyNode::ManySubKeys::Slot> grown;
  std::vector<std::uint64_t> grownSeen;
  if (parent.IsIndexed()) {
    std::vector<std::uint32_t>& unsettled = parent.many->unsettled;
    if (unsettled.size() == unsettled.capacity()) unsettled.reserve(2 * unsettled.size() + 16);
  }
  if (growIndex) {
    std::size_t size = 2 * kIndexedSubKeys;
    while (size < 2 * count) size *= 2;
    grown.resize(size);
    grownSeen.resize(2 * size / 64);
    if (parent.many == nullptr) parent.many = std::make_unique<KeyNode::ManySubKeys>();
    parent.many->pending.reserve(KeyNode::ManySubKeys::kPendingSlots);
  }
  KeyNode& child = pool.Take(name);
  const std::uint32_t number = NumberOf(child);
  child.parent = NumberOf(parent);
  child.depth = static_cast<std::uint16_t>(parent.depth + 1);
  unsaved = true;

  if (growIndex) {
    std::vector<KeyNode::ManySubKeys::Slot>& slots = parent.many->slots;
    slots.swap(grown);
    parent.many->seen.swap(grownSeen);
    for (const KeyNode::ManySubKeys::Slot& entry : parent.many->pending)
      parent.many->See(entry.hash);
    if (grown.empty()) {
      for (const KeyNode& sibling : parent.SubKeys()) {
        parent.IndexSubKey(FoldedNameHash(sibling.name.c_str()), NumberOf(sibling));
      }
      parent.many->last = SiblingTree::Last(parent);
    } else {
      for (const KeyNode::ManySubKeys::Slot& slot : grown) {
        if (slot.number != 0) parent.IndexSubKey(slot.hash, slot.number);
      }
    }
  }
  if (parent.IsIndexed()) {
    KeyNode::ManySubKeys& many = *parent.many;
    // The name was most likely just looked up and not found.
    const bool lookedUp = many.missing && SameUnits(many.lastMissing, child.name.c_str());
    const std::uint32_t hash = lookedUp ? many.missingHash : FoldedNameHash(child.name.c_str());
    const bool afterLast = lookedUp && many.missingPlace != KeyNode::ManySubKeys::Place::kUnknown
                               ? many.missingPlace == KeyNode::ManySubKeys::Place::kAfterLast
                               : lstrcmpiW(At(many.last).name.c_str(), child.name.c_str()) < 0;
    parent.SubKeysChanged();
    if (afterLast) {
      SiblingTree(parent).Append(child, many.last);
      many.last = number;
    } else if (many.unsettled.size() < many.unsettled.capacity()) {
      many.unsettled.push_back(number);
    } else {
      SiblingTree(parent).Insert(child, many.last);
    }
    if (many.pending.size() == many.pending.capacity()) parent.IndexPendingSubKeys();
    many.pending.push_back({hash, number});
    many.See(hash);
    __builtin_prefetch(&many.slots[hash & (many.slots.size() - 1)], 1);
  } else {
    parent.SubKeysChanged();
    SiblingTree(parent).Insert(child, SiblingTree::Last(parent));
  }
  parent.subKeyCount = static_cast<std::uint32_t>(count);
  return child;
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
  KeyNode& parent = *key.Parent();
  parent.SettleSubKeys();
  parent.SubKeysChanged();
  parent.UnindexSubKey(key);
  if (parent.IsIndexed() && parent.many->last == NumberOf(key)) {
    parent.many->last = SiblingTree::Previous(parent.many->last);
  }
  SiblingTree(parent).Remove(key);
  if (--parent.subKeyCount == 0) parent.many.reset();
  Discard(key);
}

void KeyTree::ReleaseHandle(KeyNode& key) {
  if (--key.openHandles == 0 && key.deleted) {
    Unkeep(key);
    pool.Free(key);
  }
}

void KeyTree::Clear() {
  bool cleared = false;
  for (const std::uint32_t number : roots) {
    KeyNode& root = At(number);
    if (root.values.empty() && root.subKeyCount == 0) continue;
    cleared = true;
    root.values.Clear();
    RemoveEverythingBelow(root);
  }
  if (!cleared) return;
  unsaved = true;
  // With only the roots left, the keys made next get neighbouring records.
  if (keptCount == 0) {
    try {
      pool.ReuseInOrder(roots);
    } catch (const std::bad_alloc&) {
      // They reuse the freed records in any order.
    }
  }
}

void KeyTree::Replace(KeyTree&& other) {
  Clear();
  pool.Adopt(std::move(other.pool));
  // Handles never stand for a root itself, so the roots can simply change.
  for (std::size_t i = 0; i < kRootCount; ++i) {
    pool.Free(At(roots[i]));
    roots[i] = std::exchange(other.roots[i], 0);
  }
  while (other.kept != 0) {
    KeyNode& key = At(other.kept);
    other.Unkeep(key);
    Keep(key);
  }
  unsaved = true;
}

}  // namespace platform::stand_in
