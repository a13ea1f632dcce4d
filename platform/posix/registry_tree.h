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
#include <unordered_map>
#include <vector>

#include "platform/registry.h"

namespace platform::registry_store {

inline constexpr std::size_t kRootCount = 7;
inline constexpr std::size_t kMaxKeyNameUnits = 255;
inline constexpr std::size_t kMaxValueNameUnits = 16383;
inline constexpr unsigned kMaxKeyDepth = 512;  // levels below a root

// Orders names as lstrcmpiW does; also finds by a NUL-terminated name.
struct CaseInsensitiveLess {
  using is_transparent = void;
  bool operator()(const std::u16string& left, const std::u16string& right) const;
  bool operator()(LPCWSTR left, const std::u16string& right) const;
  bool operator()(const std::u16string& left, LPCWSTR right) const;
};

struct RegistryValue {
  std::u16string name;  // empty: the key's default value
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
};

class RegistryKey {
 public:
  using Children = std::map<std::u16string, RegistryKey, CaseInsensitiveLess>;

  RegistryKey() = default;
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;

  const std::u16string& Name() const;  // empty for a root
  RegistryKey* Parent() const { return parent; }
  unsigned Depth() const { return depth; }
  bool IsDeleted() const { return deleted; }

  const Children& SubKeys() const { return children; }
  RegistryKey* FindSubKey(LPCWSTR name);
  // The name must not be present yet.
  RegistryKey& AddSubKey(std::u16string name);
  // The sub-key at `index` in name order, or null past the last one. Walking
  // the indexes upwards costs one step each, not a walk from the start.
  const RegistryKey* SubKeyAt(std::size_t index) const;

  // Values in the order they were first set.
  const std::vector<RegistryValue>& Values() const { return values; }
  const RegistryValue* FindValue(LPCWSTR name) const;  // null or empty: default value
  void SetValue(LPCWSTR name, DWORD type, const BYTE* data, std::size_t size);
  bool DeleteValue(LPCWSTR name);

  // Open handles to this key; a deleted key lives on until the last one closes.
  unsigned openHandles = 0;

 private:
  friend class RegistryTree;

  void IndexSubKey(RegistryKey& child);
  void UnindexSubKey(const RegistryKey& child);
  void RebuildIndex();

  RegistryKey* parent = nullptr;
  const std::u16string* name = nullptr;  // the key of this key's node in its parent's map
  unsigned depth = 0;
  std::uint32_t nameHash = 0;  // of the folded name, for the parent's index
  bool deleted = false;
  Children children;
  std::vector<RegistryValue> values;

  // The sub-keys by nameHash, once there are many: open addressing with
  // linear probing, a power of two in size and at most half full. It keeps a
  // lookup among a million siblings as cheap as among ten. Held by pointer,
  // so that the many keys without one stay small.
  std::unique_ptr<std::vector<RegistryKey*>> index;

  // The last position SubKeyAt returned, dropped whenever the children change.
  mutable std::size_t cursorIndex = static_cast<std::size_t>(-1);
  mutable Children::const_iterator cursor;
};

class RegistryTree {
 public:
  RegistryTree();
  RegistryTree(RegistryTree&&) = default;
  // Replacing a tree goes through Replace, which keeps open handles valid.
  RegistryTree& operator=(RegistryTree&&) = delete;

  RegistryKey& Root(std::size_t index) { return *roots[index]; }
  const RegistryKey& Root(std::size_t index) const { return *roots[index]; }

  // Removes a key that has no sub-keys. Its open handles see it as deleted;
  // it is freed when the last of them closes (ReleaseHandle).
  void DeleteKey(RegistryKey& key);
  void ReleaseHandle(RegistryKey& key);

  // Removes every key below every root, and every root's values.
  void Clear();
  // Takes over the keys and values of `other`; open handles to this tree's
  // keys see them as deleted.
  void Replace(RegistryTree&& other);

  std::size_t DeletedKeysKeptOpen() const { return kept.size(); }

 private:
  void Detach(RegistryKey& key);

  std::array<std::unique_ptr<RegistryKey>, kRootCount> roots;
  std::unordered_map<const RegistryKey*, RegistryKey::Children::node_type> kept;
};

}  // namespace platform::registry_store
