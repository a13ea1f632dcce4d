#pragma once
// The stand-in registry's keys and values in memory: one tree below each
// predefined root. Names compare without regard to letter case and keep the
// case they were created in; sub-keys are kept in case-insensitive name order,
// the order of lstrcmpiW.
//
// A key's sub-keys form a balanced search tree (AVL) whose links live inside
// the keys themselves, and every key is a record of the tree's pool, linked
// to others by 32-bit record numbers: a key costs one small record and no
// allocation of its own.

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/key_name.h"
#include "platform/posix/record_pool.h"
#include "platform/posix/registry_values.h"
#include "platform/registry.h"

namespace platform::stand_in {

inline constexpr std::size_t kRootCount = 7;
inline constexpr std::size_t kMaxKeyNameUnits = 255;
inline constexpr std::size_t kMaxValueNameUnits = 16383;
inline constexpr unsigned kMaxKeyDepth = 512;  // levels below a root

class KeyNode;
using KeyPool = RecordPool<KeyNode>;

class SubKeyRange;

class KeyNode {
 public:
  explicit KeyNode(std::u16string_view name = {}) : name(name) {}
  KeyNode(const KeyNode&) = delete;
  KeyNode& operator=(const KeyNode&) = delete;

  // Empty for a root; NUL-terminated.
  std::u16string_view Name() const { return name.View(); }
  KeyNode* Parent() const;
  unsigned Depth() const { return depth; }
  bool IsDeleted() const { return deleted; }

  SubKeyRange SubKeys() const;
  KeyNode* FindSubKey(LPCWSTR name) {
    return subKeyCount == 0 ? nullptr : const_cast<KeyNode*>(FindAmongSubKeys(name));
  }
  const KeyNode* FindSubKey(LPCWSTR name) const {
    return subKeyCount == 0 ? nullptr : FindAmongSubKeys(name);
  }
  // The last sub-key in name order, or null.
  const KeyNode* LastSubKey() const;
  // The sub-key at `index` in name order, or null past the last one. Walking
  // the indexes upwards costs one step each, not a walk from the start.
  const KeyNode* SubKeyAt(std::size_t index) const;

  // Values in the order they were first set.
  const ValueList& Values() const { return values; }
  const StoredValue* FindValue(LPCWSTR name) const { return values.Find(name); }

 private:
  friend class KeyTree;
  friend class SubKeyRange;
  friend class SiblingTree;

  const KeyNode* FindAmongSubKeys(LPCWSTR name) const;
  bool SetValue(LPCWSTR name, DWORD type, const BYTE* data, std::size_t size);
  bool DeleteValue(LPCWSTR name);
  void IndexSubKey(std::uint32_t hash, std::uint32_t number);
  // Writes the index entries held back by AddSubKey; before anything reads the index.
  void IndexPendingSubKeys() const noexcept;
  void UnindexSubKey(const KeyNode& child);
  void SubKeysChanged();
  // Puts the sub-keys added out of order into the search tree: one by one
  // when they are few, else sorted and merged with the tree, which is then
  // built anew. Among many siblings in no order this takes a sort instead of
  // a cache miss at each level of the tree for each one. Before anything
  // that walks the sub-keys in order; logically const.
  void SettleSubKeys() const noexcept;

  // What only a key with many sub-keys needs: the sub-keys by the hash of
  // their folded names, in open addressing with linear probing, a power of
  // two in size and at most half full, which keeps a lookup among a million
  // siblings as cheap as among ten, and with it the last sub-key in name
  // order, where new ones usually go; the sub-keys added before the last one
  // and not yet put in order (see SettleSubKeys); the last name looked up and not found,
  // with its hash, since the engine looks for a new key three times before it
  // creates it, and where it sorts against the last sub-key; and the last
  // position SubKeyAt returned, dropped whenever the sub-keys change.
  //
  // The index entries of new sub-keys are held back and written a batch at a
  // time, their slots fetched together: among a million siblings each slot is
  // a cache miss, and one at a time they would wait for each other. A name that
  // sorts after the last sub-key is known to be missing without the index, so
  // keys added in order are looked up without reading it at all; for other
  // names, a bit for each two slots, set by the hashes present (and left set
  // when a key goes, until the index grows), is small enough to stay in the
  // cache and tells most missing names without the index.
  struct ManySubKeys {
    struct Slot {
      std::uint32_t hash = 0;
      std::uint32_t number = 0;  // 0: empty
    };
    static constexpr std::size_t kPendingSlots = 32;
    std::vector<Slot> slots;
    std::vector<std::uint64_t> seen;  // 2 * slots.size() bits
    std::vector<Slot> pending;        // room for kPendingSlots while there are slots

    void See(std::uint32_t hash) {
      const std::size_t bit = hash & (2 * slots.size() - 1);
      seen[bit / 64] |= std::uint64_t{1} << (bit % 64);
    }
    bool MayHave(std::uint32_t hash) const {
      const std::size_t bit = hash & (2 * slots.size() - 1);
      return (seen[bit / 64] >> (bit % 64)) & 1;
    }
    std::uint32_t last = 0;  // while there are slots
    std::vector<std::uint32_t> unsettled;
    std::u16string lastMissing;
    std::uint32_t missingHash = 0;
    // Where the missing name sorts against the last sub-key, where known.
    enum class Place : std::uint8_t { kUnknown, kAfterLast, kNotAfterLast };
    bool missing = false;
    Place missingPlace = Place::kUnknown;
    std::size_t cursorIndex = static_cast<std::size_t>(-1);
    std::uint32_t cursor = 0;
  };
  bool IsIndexed() const { return many != nullptr && !many->slots.empty(); }

  // The name and the links first: a search down the tree reads only these,
  // in one cache line where the record starts on one.
  KeyName name;
  // Record numbers, 0 for none: the parent key; this key's neighbours in its
  // parent's tree of sub-keys (for a deleted key kept open, in the list of
  // such keys); the top of its own sub-keys' tree.
  std::uint32_t parent = 0;
  std::uint32_t up = 0, left = 0, right = 0;
  mutable std::uint32_t subKeysTop = 0;
  std::uint32_t subKeyCount = 0;
  std::uint16_t depth = 0;
  std::int8_t balance = 0;  // the height on the right less the height on the left
  bool deleted = false;

 public:
  // Open handles to this key; a deleted key lives on until the last one closes.
  unsigned openHandles = 0;

 private:
  ValueList values;
  // Kept by pointer, so that the many keys with few sub-keys stay small.
  mutable std::unique_ptr<ManySubKeys> many;
};

// A key's sub-keys in name order.
class SubKeyRange {
 public:
  class const_iterator {
   public:
    using value_type = KeyNode;
    using difference_type = std::ptrdiff_t;
    using reference = const KeyNode&;
    using pointer = const KeyNode*;
    using iterator_category = std::forward_iterator_tag;

    const_iterator() = default;
    reference operator*() const;
    pointer operator->() const { return &**this; }
    const_iterator& operator++();
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const const_iterator& other) const { return number == other.number; }

   private:
    friend class SubKeyRange;
    explicit const_iterator(std::uint32_t number) : number(number) {}
    std::uint32_t number = 0;
  };

  const_iterator begin() const;
  const_iterator end() const { return const_iterator(0); }
  std::size_t size() const;
  bool empty() const { return size() == 0; }

 private:
  friend class KeyNode;
  explicit SubKeyRange(const KeyNode& key) : key(key) {}
  const KeyNode& key;
};

inline KeyNode* KeyNode::Parent() const { return parent == 0 ? nullptr : &KeyPool::At(parent); }
inline SubKeyRange KeyNode::SubKeys() const { return SubKeyRange(*this); }
inline const KeyNode& SubKeyRange::const_iterator::operator*() const { return KeyPool::At(number); }
inline std::size_t SubKeyRange::size() const { return key.subKeyCount; }

class KeyTree {
 public:
  KeyTree();
  KeyTree(KeyTree&& other) noexcept;
  // Replacing a tree goes through Replace, which keeps open handles valid.
  KeyTree& operator=(KeyTree&&) = delete;
  ~KeyTree();

  KeyNode& Root(std::size_t index) { return KeyPool::At(roots[index]); }
  const KeyNode& Root(std::size_t index) const { return KeyPool::At(roots[index]); }

  // Every change of a key or value goes through these, and each marks the
  // tree as changed, so no caller can forget to.
  //
  // Adds a sub-key; the name must not be present yet.
  KeyNode& AddSubKey(KeyNode& parent, std::u16string_view name);
  // Sets a value; setting the type and data it already has changes nothing.
  void SetValue(KeyNode& key, LPCWSTR name, DWORD type, const BYTE* data, std::size_t size);
  // False when the key has no such value.
  bool DeleteValue(KeyNode& key, LPCWSTR name);
  // Removes a key that has no sub-keys. Its open handles see it as deleted;
  // it is freed when the last of them closes (ReleaseHandle).
  void DeleteKey(KeyNode& key);
  // Removes every key below every root, and every root's values.
  void Clear();
  // Takes over the keys and values of `other`, which is left without any;
  // open handles to this tree's keys see them as deleted.
  void Replace(KeyTree&& other);

  // Whether anything changed since the tree was made or last marked saved.
  bool HasUnsavedChanges() const { return unsaved; }
  void MarkSaved() { unsaved = false; }

  void ReleaseHandle(KeyNode& key);
  std::size_t DeletedKeysKeptOpen() const { return keptCount; }

 private:
  // Frees every key below `top`, or keeps it as deleted while it has open handles.
  void RemoveEverythingBelow(KeyNode& top);
  // Frees the key, or keeps it as deleted while it has open handles.
  void Discard(KeyNode& key);
  void Keep(KeyNode& key);
  void Unkeep(KeyNode& key);

  KeyPool pool;
  std::array<std::uint32_t, kRootCount> roots{};
  std::uint32_t kept = 0;  // the first deleted key kept for its handles
  std::size_t keptCount = 0;
  bool unsaved = false;
};

}  // namespace platform::stand_in
