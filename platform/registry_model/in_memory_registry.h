#pragma once
// A registry in memory: the key tree, its open handles and the rules of the
// registry functions, with the statuses the Windows registry gives for what
// the engine and its tests can meet. What lies beneath it (the POSIX
// stand-in's store file, or the platform's registry read through for
// zurcheck) is its backing (registry_backing.h). Standard C++, for every
// platform. Not for several threads at once: a caller that has them locks.
//
// Each function is the platform function of the same name (platform/registry.h)
// and none throws: a registry that runs out of memory says so with
// ERROR_OUTOFMEMORY.

#include <cstddef>

#include "platform/platform.h"
#include "platform/registry.h"
#include "platform/registry_model/handle_table.h"
#include "platform/registry_model/key_tree.h"
#include "platform/registry_model/registry_backing.h"

namespace platform::registry_model {

class InMemoryRegistry {
 public:
  // The backing outlives the registry.
  explicit InMemoryRegistry(RegistryBacking& backing) : backing(backing) {}
  InMemoryRegistry(const InMemoryRegistry&) = delete;
  InMemoryRegistry& operator=(const InMemoryRegistry&) = delete;

  KeyTree& Tree() { return tree; }
  const KeyTree& Tree() const { return tree; }
  // Key handles open now, the predefined roots not counted.
  std::size_t OpenHandleCount() const { return handles.Count(); }

  LSTATUS RegOpenKeyExW(HKEY parent, LPCWSTR subKey, DWORD options, REGSAM access, HKEY* result);
  LSTATUS RegCreateKeyExW(HKEY parent, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass,
                          DWORD options, REGSAM access, void* securityAttributes, HKEY* result,
                          DWORD* disposition);
  LSTATUS RegCloseKey(HKEY key);
  LSTATUS RegDeleteKeyExW(HKEY key, LPCWSTR subKey, REGSAM view, DWORD reserved);
  LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey);
  LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, DWORD* nameLength, DWORD* reserved,
                        LPWSTR keyClass, DWORD* classLength, FILETIME* lastWriteTime);
  LSTATUS RegQueryInfoKeyW(HKEY key, LPWSTR keyClass, DWORD* classLength, DWORD* reserved,
                           DWORD* subKeys, DWORD* maxSubKeyLength, DWORD* maxClassLength,
                           DWORD* values, DWORD* maxValueNameLength, DWORD* maxValueLength,
                           DWORD* securityDescriptor, FILETIME* lastWriteTime);
  LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                         DWORD size);
  LSTATUS RegDeleteValueW(HKEY key, LPCWSTR valueName);
  LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, DWORD* reserved, DWORD* type, BYTE* data,
                           DWORD* size);
  LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR valueName, DWORD* valueNameLength,
                        DWORD* reserved, DWORD* type, BYTE* data, DWORD* size);

 private:
  struct FoundKey {
    KeyNode* key = nullptr;
    REGSAM access = 0;
    bool isRoot = false;
  };

  // The key behind a handle, once the backing lets the call begin.
  LSTATUS Find(HKEY handle, FoundKey& found);
  // The key at the end of a sub-key path, each key on the way reached.
  LSTATUS FindPath(KeyNode* start, LPCWSTR path, KeyNode*& found);
  LSTATUS CreatePath(const FoundKey& from, LPCWSTR path, KeyNode*& found, bool& created);
  LSTATUS DeleteKey(HKEY key, LPCWSTR subKey);
  LSTATUS Reach(KeyNode& key) {
    return backing.ReadsThrough() ? backing.Reach(tree, key) : ERROR_SUCCESS;
  }
  bool Refuses(const KeyNode& key, REGSAM access) const {
    return (access & ~backing.AllowedAccess()) != 0 || backing.Refuses(tree, key, access);
  }

  RegistryBacking& backing;
  KeyTree tree;
  HandleTable handles;
};

}  // namespace platform::registry_model
