#pragma once
// A registry's keys and values in memory: one tree below each predefined root,
// in standard C++ alone, so that every platform can build on it. Names
// compare by their folded units (case_folding.h) and keep the case they were
// created in; sub-keys are given in that order.

#include <array>
#include <cstdint>
#include <cstddef>
#include <forward_list>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "platform/registry_model/case_folding.h"
#include "platform/registry_model/value_list.h"

namespace platform::registry_model {

inline constexpr std::size_t kRootCount = 7;
inline constexpr std::size_t kMaxKeyNameUnits = 255;
inline constexpr std::size_t kMaxValueNameUnits = 16383;
inline constexpr unsigned kMaxKeyDepth = 512;  // levels below a root

class KeyNode;

// Sub-keys by name, in folded order.
struct SubKeyOrder {
  bool operator()(const KeyNode& left, const KeyNode& right) const;
};
// Each key lives in its list's node: one block per key, which neither sorting
// nor deleting a sibling moves, so KeyTree changes a key in place. A list
// linked one way: a key is one of millions, and its sub-keys are walked
// forwards.
using SubKeyNodes = std::forward_list<KeyNode>;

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
    reference operator*() const { return *at; }
    pointer operator->() const { return &*at; }
    const_iterator& operator++() {
      ++at;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++at;
      return before;
    }
    bool operator==(const const_iterator& other) const { return at == other.at; }

   private:
    friend class SubKeyRange;
    explicit const_iterator(SubKeyNodes::const_iterator at) : at(at) {}
    SubKeyNodes::const_iterator at;
  };

  const_iterator begin() const { return const_iterator(subKeys.begin()); }
  const_iterator end() const { return const_iterator(subKeys.end()); }
  std::size_t size() const { return count; }
  bool empty() const { return count == 0; }

 private:
  friend class KeyNode;
  SubKeyRange(const SubKeyNodes& subKeys, std::size_t count) : subKeys(subKeys), count(count) {}
  const SubKeyNodes& subKeys;
  std::size_t count;
};

class KeyNode {
 public:
  // Only KeyTree makes keys; public for the list that holds them.
  KeyNode(std::u16string_view name, KeyNode* parent);
  KeyNode(const KeyNode&) = delete;
  KeyNode& operator=(const KeyNode&) = delete;
  ~KeyNode();

  // Empty for a root; followed by a NUL.
  std::u16string_view Name() const {
    return {nameUnits > kShortNameUnits ? nameRoom.longName : nameRoom.shortName.data(), nameUnits};
  }
  // Null for a root, and for a deleted key.
  KeyNode* Parent() const { return parent; }
  unsigned Depth() const { return depth; }
  bool IsDeleted() const { return parent == nullptr && depth != 0; }

  SubKeyRange SubKeys() const;
  KeyNode* FindSubKey(std::u16string_view name);
  const KeyNode* FindSubKey(std::u16string_view name) const;
  // The last sub-key in name order, or null.
  const KeyNode* LastSubKey() const;
  // The sub-key at `index` in name order, or null past the last one. Walking
  // the indexes upwards or downwards costs one step each, not a walk from the start.
  const KeyNode* SubKeyAt(std::size_t index) const;

  // Values in the order they were first set.
  const ValueList& Values() const { return values; }
  // Empty name: the default value.
  std::optional<StoredValue> FindValue(std::u16string_view name) const { return values.Find(name); }

 private:
  friend class KeyTree;
  struct ManySubKeys;

  // The sub-key of that name, or subKeys.end().
  SubKeyNodes::iterator FindSubKeyNode(std::u16string_view name) const;
  // The node before a sub-key (subKeys.before_begin() for the first).
  SubKeyNodes::iterator BeforeSubKey(const KeyNode& subKey) const;
  // The last sub-key's node, or subKeys.before_begin() when there is none.
  SubKeyNodes::iterator LastSubKeyNode() const;
  // What a key with many sub-keys keeps beside them; null while they are few,
  // or when it could not be made (then each is looked at, and the next call
  // tries again).
  ManySubKeys* Many() const noexcept;
  // Whenever the sub-keys change or move: SubKeyAt starts again from an end.
  void ForgetCursor() const noexcept;
  // Sorts the sub-keys by name, if an addition out of order left them
  // unsorted. Sorting relinks the list's nodes: no key moves, none is copied.
  void PutSubKeysInNameOrder() const;

  // A name of up to kShortNameUnits units is kept in the key itself, a longer
  // one in a block of its own, which the same room points to; most names are
  // short.
  static constexpr std::size_t kShortNameUnits = 11;
  union NameRoom {
    std::array<char16_t, kShortNameUnits + 1> shortName;
    char16_t* longName;  // owned: freed with the key
  };
  NameRoom nameRoom{};
  KeyNode* parent;
  // In the order they were added, which is name order as long as each came
  // after the last (a store file, a script); the name order is made when
  // someone asks for it, so logically const.
  mutable SubKeyNodes subKeys;
  // Only for a key with many sub-keys.
  mutable std::unique_ptr<ManySubKeys> many;
  ValueList values;
  std::uint8_t nameUnits;  // a key name has at most kMaxKeyNameUnits units
  mutable bool subKeysInNameOrder = true;
  std::uint16_t depth;

 public:
  // Open handles to this key; a deleted key lives on until the last one closes.
  std::uint32_t openHandles = 0;

 private:
  std::uint32_t subKeyCount = 0;
};

class KeyTree {
 public:
  KeyTree();
  KeyTree(KeyTree&&) noexcept;
  // Replacing a tree goes through Replace, which keeps open handles valid.
  KeyTree& operator=(KeyTree&&) = delete;
  ~KeyTree();

  KeyNode& Root(std::size_t index) { return *roots[index]; }
  const KeyNode& Root(std::size_t index) const { return *roots[index]; }

  // Every change of a key or value goes through these, and each marks the
  // tree as changed, so no caller can forget to. Each throws std::bad_alloc
  // when memory runs out, and then changes nothing.
  //
  // Adds a sub-key; the name must not be present yet.
  KeyNode& AddSubKey(KeyNode& parent, std::u16string_view name);
  // Sets a value (empty name: the default value); setting the type and data
  // it already has changes nothing.
  void SetValue(KeyNode& key, std::u16string_view name, DWORD type, const BYTE* data,
                std::size_t size);
  // False when the key has no such value.
  bool DeleteValue(KeyNode& key, std::u16string_view name);
  // Removes a key that has no sub-keys. Its open handles see it as deleted;
  // it is freed when the last of them closes (ReleaseHandle).
  void DeleteKey(KeyNode& key) noexcept;
  // Removes every key below every root, and every root's values.
  void Clear() noexcept;
  // Takes over the keys and values of `other`, which is left without any;
  // open handles to this tree's keys see them as deleted.
  void Replace(KeyTree&& other) noexcept;

  // Whether anything changed since the tree was made or last marked saved.
  bool HasUnsavedChanges() const { return unsaved; }
  void MarkSaved() { unsaved = false; }

  // Closes one handle of the key; frees a deleted key with its last one.
  void ReleaseHandle(KeyNode& key) noexcept;
  std::size_t DeletedKeysKeptOpen() const {
    return static_cast<std::size_t>(std::distance(keptOpen.begin(), keptOpen.end()));
  }

 private:
  // Frees the key after `before`, taken out of the tree, with everything
  // below it, or keeps each as deleted while it has open handles.
  void Discard(SubKeyNodes& siblings, SubKeyNodes::iterator before) noexcept;
  void DiscardSubKeys(KeyNode& key) noexcept;

  std::array<std::unique_ptr<KeyNode>, kRootCount> roots;
  // Deleted keys with open handles. A key moves here in the node that held it
  // among its siblings, so that deleting never allocates.
  SubKeyNodes keptOpen;
  bool unsaved = false;
};

}  // namespace platform::registry_model
