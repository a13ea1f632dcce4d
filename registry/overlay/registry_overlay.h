#pragma once
// An overlay of the registry: the registry functions that CRegistryKey calls,
// with the same contracts, over two plain in-memory key trees. A key is read
// from the real registry (through the platform's registry functions, for
// reading only) the first time a call reaches it, its values and the names of
// its sub-keys, and every later call works on the overlay. Nothing is ever
// written to the real registry.
//
// `held` is what the overlay holds now; `before` is what it read, with the
// changes that TakeChanges handed out already counted in, so each batch of
// changes is what happened since the last one. A sub-key that no call has
// reached yet is in both trees by name only, and the same in both.
//
// Access rights are those of the overlay's own handles: a write that the
// real registry would refuse only to a program with more rights than this one
// cannot be foreseen without those rights, so the overlay allows it.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/platform.h"
#include "platform/registry.h"
#include "platform/registry_model/key_tree.h"
#include "registry/overlay/key_change.h"

class RegistryOverlay {
 public:
  RegistryOverlay();
  RegistryOverlay(const RegistryOverlay&) = delete;
  RegistryOverlay& operator=(const RegistryOverlay&) = delete;
  ~RegistryOverlay();

  // As the platform's functions of the same names; none throws.
  platform::LSTATUS RegOpenKeyExW(platform::HKEY parent, platform::LPCWSTR subKey,
                                  platform::DWORD options, platform::REGSAM access,
                                  platform::HKEY* result);
  platform::LSTATUS RegCreateKeyExW(platform::HKEY parent, platform::LPCWSTR subKey,
                                    platform::DWORD reserved, platform::LPWSTR keyClass,
                                    platform::DWORD options, platform::REGSAM access,
                                    void* securityAttributes, platform::HKEY* result,
                                    platform::DWORD* disposition);
  platform::LSTATUS RegCloseKey(platform::HKEY key);
  platform::LSTATUS RegDeleteKeyExW(platform::HKEY key, platform::LPCWSTR subKey,
                                    platform::REGSAM view, platform::DWORD reserved);
  platform::LSTATUS RegDeleteKeyW(platform::HKEY key, platform::LPCWSTR subKey);
  platform::LSTATUS RegEnumKeyExW(platform::HKEY key, platform::DWORD index, platform::LPWSTR name,
                                  platform::DWORD* nameLength, platform::DWORD* reserved,
                                  platform::LPWSTR keyClass, platform::DWORD* classLength,
                                  platform::FILETIME* lastWriteTime);
  platform::LSTATUS RegQueryInfoKeyW(platform::HKEY key, platform::LPWSTR keyClass,
                                     platform::DWORD* classLength, platform::DWORD* reserved,
                                     platform::DWORD* subKeys, platform::DWORD* maxSubKeyLength,
                                     platform::DWORD* maxClassLength, platform::DWORD* values,
                                     platform::DWORD* maxValueNameLength,
                                     platform::DWORD* maxValueLength,
                                     platform::DWORD* securityDescriptor,
                                     platform::FILETIME* lastWriteTime);
  platform::LSTATUS RegSetValueExW(platform::HKEY key, platform::LPCWSTR valueName,
                                   platform::DWORD reserved, platform::DWORD type,
                                   const platform::BYTE* data, platform::DWORD size);
  platform::LSTATUS RegDeleteValueW(platform::HKEY key, platform::LPCWSTR valueName);
  platform::LSTATUS RegQueryValueExW(platform::HKEY key, platform::LPCWSTR valueName,
                                     platform::DWORD* reserved, platform::DWORD* type,
                                     platform::BYTE* data, platform::DWORD* size);
  platform::LSTATUS RegEnumValueW(platform::HKEY key, platform::DWORD index,
                                  platform::LPWSTR valueName, platform::DWORD* valueNameLength,
                                  platform::DWORD* reserved, platform::DWORD* type,
                                  platform::BYTE* data, platform::DWORD* size);

  // What changed since the overlay was made or this was last called: every key
  // and value that differs between `before` and `held`, in key order, a key
  // before its values and its sub-keys. Afterwards `before` is as `held`.
  std::vector<KeyChange> TakeChanges();

  // Key handles open now, the predefined roots not counted.
  std::size_t OpenHandleCount() const { return handles.size(); }

 private:
  using KeyNode = platform::registry_model::KeyNode;
  using KeyTree = platform::registry_model::KeyTree;

  // The key stays (deleted) while it has open handles: KeyNode::openHandles.
  struct OpenHandle {
    KeyNode* key = nullptr;
    platform::REGSAM access = 0;
  };
  struct FoundKey {
    KeyNode* key = nullptr;
    platform::REGSAM access = 0;
    bool isRoot = false;
  };

  platform::LSTATUS Find(platform::HKEY handle, FoundKey& found);
  platform::LSTATUS FindPath(KeyNode& start, platform::LPCWSTR path, KeyNode*& found);
  platform::LSTATUS CreatePath(const FoundKey& from, platform::LPCWSTR path, KeyNode*& found,
                               bool& created);
  platform::LSTATUS DeleteKey(platform::HKEY key, platform::LPCWSTR subKey);
  platform::HKEY AddHandle(KeyNode& key, platform::REGSAM access);

  // Reads the key from the real registry into both trees, the first time only.
  platform::LSTATUS Read(KeyNode& key);
  // The key at the same place in the other tree.
  KeyNode* Counterpart(const KeyNode& key, KeyTree& tree);
  std::size_t RootIndexOf(const KeyNode& key) const;
  static std::u16string RootName(std::size_t index);
  std::u16string PathBelowRoot(const KeyNode& key) const;

  // Adds the differences of two keys at `path` and of everything below them,
  // and makes `beforeKey` as `heldKey`.
  void CompareKeys(KeyNode& beforeKey, const KeyNode& heldKey, const std::u16string& path,
                   std::vector<KeyChange>& changes);

  KeyTree held;
  KeyTree before;
  // The keys of `held` known by name only, not read yet.
  std::set<const KeyNode*> unread;
  std::unordered_map<std::uintptr_t, OpenHandle> handles;
  std::uintptr_t lastHandle = 0;
};

// The overlay behind zurcheck's registry functions; defined with them, in
// registry/functions/overlay.cpp.
RegistryOverlay& ProcessRegistryOverlay();
