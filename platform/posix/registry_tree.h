#pragma once
// The stand-in registry's keys and values in memory: one tree below each
// predefined root. Names compare without regard to letter case and keep the
// case they were created in; sub-keys are kept in case-insensitive name order.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/posix/key_name.h"
#include "platform/posix/registry_values.h"
#include "platform/registry.h"

namespace platform::stand_in {

inline constexpr std::size_t kRootCount = 7;
inline constexpr std::size_t kMaxKeyNameUnits = 255;
inline constexpr std::size_t kMaxValueNameUnits = 16383;
inline constexpr unsigned kMaxKeyDepth = 512;  // levels below a root

// Orders names as lstrcmpiW does; also finds by a NUL-terminated name.
struct CaseInsensitiveLess {
  using is_transparent = void;
  bool operator()(const KeyName& left, const KeyName& right) const;
  bool operator()(LPCWSTR left, const KeyName& right) const;
  bool operator()(const KeyName& left, LPCWSTR right) const;
};

class KeyNode {
 public:
  using Children = std::map<KeyName, KeyNode, CaseInsensitiveLess>;

  KeyNode() = default;
  KeyNode(const KeyNode&) = delete;
  KeyNode& operator=(const KeyNode&) = delete;

  // Empty for a root; NUL-terminated.
  std::u16string_view Name() const;
  KeyNode* Parent() const { return parent; }
  unsigned Depth() const { return depth; }
  bool IsDeleted() const { return deleted; }

  const Children& SubKeys() const { return children; }
  KeyNode* FindSubKey(LPCWSTR name);
  // The sub-key at `index` in name order, or null past the last one. Walking
  // the indexes upwards costs one step each, not a walk from the start.
  const KeyNode* SubKeyAt(std::size_t index) const;

  // Values in the order they were first set.
  const ValueList& Values() const { return values; }
  const StoredValue* FindValue(LPCWSTR name) const { return values.Find(name); }

  // Open handles to this key; a deleted key lives on until the last one closes.
  unsigned openHandles = 0;

 private:
  friend class KeyTree;

  // Changed through the tree only, which marks the change.
  KeyNode& AddSubKey(std::u16string_view name);  // the name must not be present yet
  bool SetValue(LPCWSTR name, DWORD type, const BYTE* data, std::size_t size);
  bool DeleteValue(LPCWSTR name);
  void IndexSubKey(KeyNode& child);
  void UnindexSubKey(const KeyNode& child);
  void RebuildIndex();

  // What only a key with many sub-keys needs: the sub-keys by nameHash, in
  // open addressing with linear probing, a power of two in size and at most
  // half full, which keeps a lookup among a million siblings as cheap as among
  // ten; the last name looked up and not found, since the engine looks for a
  // new key three times before it creates it; and the last position SubKeyAt
  // returned, dropped whenever the sub-keys change.
  struct ManySubKeys {
    std::vector<KeyNode*> slots;
    std::u16string lastMissing;
    bool missing = false;
    std::size_t cursorIndex = static_cast<std::size_t>(-1);
    Children::const_iterator cursor;
  };

  void SubKeysChanged();

  // A key's name is the key of its entry in its parent's map, not kept twice.
  KeyNode* parent = nullptr;
  std::uint32_t nameHash = 0;  // of the folded name, for the parent's index
  std::uint16_t depth = 0;
  bool deleted = false;
  Children children;
  ValueList values;

  // Kept by pointer, so that the many keys with few sub-keys stay small.
  mutable std::unique_ptr<ManySubKeys> many;
};

class KeyTree {
 public:
  KeyTree();
  KeyTree(KeyTree&&) = default;
  // Replacing a tree goes through Replace, which keeps open handles valid.
  KeyTree& operator=(KeyTree&&) = delete;

  KeyNode& Root(std::size_t index) { return *roots[index]; }
  const KeyNode& Root(std::size_t index) const { return *roots[index]; }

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
  // Takes over the keys and values of `other`; open handles to this tree's
  // keys see them as deleted.
  void Replace(KeyTree&& other);

  // Whether anything changed since the tree was made or last marked saved.
  bool HasUnsavedChanges() const { return unsaved; }
  void MarkSaved() { unsaved = false; }

  void ReleaseHandle(KeyNode& key);
  std::size_t DeletedKeysKeptOpen() const { return kept.size(); }

 private:
  void Detach(KeyNode& key);

  std::array<std::unique_ptr<KeyNode>, kRootCount> roots;
  std::unordered_map<const KeyNode*, KeyNode::Children::node_type> kept;
  bool unsaved = false;
};

}  // namespace platform::stand_in
