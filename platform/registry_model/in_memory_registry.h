/*
 * Answers registry calls from a tree of keys held in memory. Every call but RegCloseKey goes
 * through Find, which turns a handle into a key and the rights usable in that call, after letting
 * the backing bring the tree up to date or stop the call. Opening and deleting then walk the
 * sub-key path with FindPath, while creating walks it in two passes of its own. Opening and
 * creating end by adding an entry to the handle table. Those entries point straight at nodes of
 * the tree, so a node with open handles has to outlive its deletion until the last handle is
 * closed.
 */
#pragma once
// A registry in memory: the key tree, its open handles and the rules of the
// registry functions, with the statuses the Windows registry gives for what
// the engine and its tests can meet. What lies beneath it (the POSIX
// stand-in's store file, or the platform's registry read through for
// zurcheck) is its backing (registry_backing.h), a parameter of the template,
// so that what a backing adds costs the calls of a large script no call of its
// own. Standard C++, for every platform. Not for several threads at once: a
// caller that has them locks.
//
// Each function is the platform function of the same name (platform/registry.h)
// and none throws: a registry that runs out of memory says so with
// ERROR_OUTOFMEMORY (each function's try block).

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <string_view>

#include "platform/platform.h"
#include "platform/registry.h"
#include "platform/registry_model/handle_table.h"
#include "platform/registry_model/key_queries.h"
#include "platform/registry_model/key_tree.h"
#include "platform/registry_model/registry_backing.h"
#include "platform/registry_model/sub_key_path.h"

namespace platform::registry_model {

namespace in_memory_registry {

// A value name as the registry functions take it: null for the default value.
inline std::u16string_view ValueName(LPCWSTR name) {
  // A view cannot be built from a null pointer, as it reads on to the NUL. Null and a pointer to
  // an empty string both give the empty name, and so mean the same value.
  return name == nullptr ? std::u16string_view() : std::u16string_view(name);
}

inline bool IsEmpty(LPCWSTR name) { return name == nullptr || *name == 0; }

}  // namespace in_memory_registry

template <RegistryBacking Backing>
class InMemoryRegistry {
 public:
  // The backing outlives the registry.
  explicit InMemoryRegistry(Backing& backing) : backing(backing) {}
  // A copy's handle table would still point at the nodes of the first registry's tree.
  InMemoryRegistry(const InMemoryRegistry&) = delete;
  InMemoryRegistry& operator=(const InMemoryRegistry&) = delete;

  // Direct access to the keys: no handle is looked up, no rights are checked and the backing's
  // BeginCall does not run.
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
  // What Find learns about a handle. access is already cut down to allowed: a handle opened with
  // KEY_ALL_ACCESS (0xF003F) in a call that allows only KEY_READ (0x20019) has 0x20019 here.
  // allowed is kept beside it because a key reached by path is judged by allowed, not by the
  // rights of the handle the path starts from.
  struct FoundKey {
    KeyNode* key = nullptr;
    REGSAM access = 0;
    bool isRoot = false;
    REGSAM allowed = 0;  // the rights any handle may use in this call
  };

  // The key behind a handle, once the backing lets the call begin. Inline, as
  // every call asks.
  LSTATUS Find(HKEY handle, FoundKey& found) {
    if (handle == nullptr) return ERROR_INVALID_HANDLE;
    const int root = RootIndex(handle);
    // This points into the handle table and is good only until the next Add or Remove, so nothing
    // between here and its last use below may open or close a handle. An unknown handle is turned
    // away before the backing begins the call.
    const OpenKey* open = root >= 0 ? nullptr : handles.Find(handle);
    if (root < 0 && open == nullptr) return ERROR_INVALID_HANDLE;
    // A handle may outlive the store file's session it was opened in; the
    // next one may find its key deleted by another process.
    REGSAM allowed = 0;
    if (const LSTATUS status = backing.BeginCall(tree, allowed); status != ERROR_SUCCESS) {
      return status;
    }
    if (root >= 0) {
      // FindPath reaches only the keys below its start, so a root has to be reached here.
      KeyNode& key = tree.Root(static_cast<std::size_t>(root));
      if (const LSTATUS status = Reach(key); status != ERROR_SUCCESS) return status;
      // A root has no entry in the handle table and so no rights of its own: it gets all that the
      // call allows.
      found = {&key, KEY_ALL_ACCESS & allowed, true, allowed};
      return ERROR_SUCCESS;
    }
    // This must follow BeginCall, which may be what marks the key deleted. The node can still be
    // read, since it is freed only with its last handle.
    if (open->key->IsDeleted()) return ERROR_KEY_DELETED;
    // No Reach is needed: an open key was reached on its path when it was opened, or was newly
    // made by RegCreateKeyExW.
    found = {open->key, open->access & allowed, false, allowed};
    return ERROR_SUCCESS;
  }
  // The key at the end of a sub-key path, each key on the way reached.
  LSTATUS FindPath(KeyNode* start, LPCWSTR path, KeyNode*& found);
  LSTATUS DeleteKey(HKEY key, LPCWSTR subKey);
  LSTATUS Reach(KeyNode& key) {
    // For a backing that does not read through, the call is dropped at compile time and each key
    // counts as reached.
    if constexpr (Backing::kReadsThrough) {
      return backing.Reach(tree, key);
    } else {
      (void)key;
      return ERROR_SUCCESS;
    }
  }
  // Whether the key may not be used with these rights. With allowed at 0x20019, asking for
  // KEY_SET_VALUE (0x0002) leaves 0x0002 after the mask and is refused. View bits count too:
  // KEY_WOW64_64KEY passes only if allowed contains it. from.access is left out on purpose of the
  // rule, so a handle opened for reading can lead to a sub-key opened for writing.
  bool Refuses(const FoundKey& from, const KeyNode& key, REGSAM access) const {
    return (access & ~from.allowed) != 0 || backing.Refuses(tree, key, access);
  }

  Backing& backing;
  // Declared before the handles and so destroyed after them, as their entries point at its nodes.
  KeyTree tree;
  HandleTable handles;
};

// A bad name outranks a key that could not be reached, and that outranks a missing key. For A\B\C
// with A missing, key turns null at A and stays null while B and C are still parsed: a bad C gives
// its own status, otherwise the answer is ERROR_FILE_NOT_FOUND. A path without names yields start
// itself. found is written only on success.
template <RegistryBacking Backing>
LSTATUS InMemoryRegistry<Backing>::FindPath(KeyNode* start, LPCWSTR path, KeyNode*& found) {
  SubKeyPath names(path);
  std::u16string_view name;
  KeyNode* key = start;
  LSTATUS unreadable = ERROR_SUCCESS;
  while (!names.AtEnd()) {
    if (const LSTATUS status = names.Next(name); status != ERROR_SUCCESS) return status;
    key = key == nullptr ? nullptr : key->FindSubKey(name);
    // Only the first failure is kept. After it the walk goes on to check the remaining names, but
    // reaches no more keys.
    if (key != nullptr && unreadable == ERROR_SUCCESS) unreadable = Reach(*key);
  }
  // The whole path is checked even after a missing key, so a bad path is
  // reported as such whether or not its start exists.
  if (unreadable != ERROR_SUCCESS) return unreadable;
  if (key == nullptr) return ERROR_FILE_NOT_FOUND;
  found = key;
  return ERROR_SUCCESS;
}

// The common part of both delete functions. It has no try block, so each caller must catch
// std::bad_alloc. A path without names targets the handle's own key. Handles still open on the
// deleted key stay in the table, and later calls through them get ERROR_KEY_DELETED until they are
// closed.
template <RegistryBacking Backing>
LSTATUS InMemoryRegistry<Backing>::DeleteKey(HKEY key, LPCWSTR subKey) {
  FoundKey parent;
  if (const LSTATUS status = Find(key, parent); status != ERROR_SUCCESS) return status;
  if (subKey == nullptr) return ERROR_INVALID_PARAMETER;
  KeyNode* target = nullptr;
  if (const LSTATUS status = FindPath(parent.key, subKey, target); status != ERROR_SUCCESS) {
    return status;
  }
  // A root has no parent and cannot be deleted. A key with sub-keys is refused, so a caller
  // removes a branch from its leaves upwards. The rights the handle was opened with are not asked
  // for here, only what the call and the backing allow.
  if (target->Parent() == nullptr || !target->SubKeys().empty() ||
      Refuses(parent, *target, KEY_SET_VALUE)) {
    return ERROR_ACCESS_DENIED;
  }
  tree.DeleteKey(*target);
  return ERROR_SUCCESS;
}

// Once result is known to be usable it is set to null, so every later failure, running out of
// memory included, leaves the caller with a null handle.
template <RegistryBacking Backing>
LSTATUS InMemoryRegistry<Backing>::RegOpenKeyExW(HKEY parent, LPCWSTR subKey, DWORD, REGSAM access,
                                                 HKEY* result) try {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  FoundKey from;
  if (const LSTATUS status = Find(parent, from); status != ERROR_SUCCESS) return status;
  // The root's own handle is handed back without an entry in the table or a check of access. The
  // caller may still close it, as RegCloseKey accepts roots and does nothing. An empty path from
  // any other handle goes on below and gets a new handle with its own rights.
  if (in_memory_registry::IsEmpty(subKey) && from.isRoot) {
    *result = parent;
    return ERROR_SUCCESS;
  }
  KeyNode* key = from.key;
  if (const LSTATUS status = FindPath(from.key, subKey, key); status != ERROR_SUCCESS) {
    return status;
  }
  // The handle keeps the rights exactly as asked for; Find masks them again in each later call.
  if (Refuses(from, *key, access)) return ERROR_ACCESS_DENIED;
  *result = handles.Add(*key, access);
  return ERROR_SUCCESS;
} catch (const std::bad_alloc&) {
  return ERROR_OUTOFMEMORY;
}

// The first pass checks and counts the names, the second finds or makes the keys. For A\B\C with
// only A present, levels is 3: A is found, B is made after the depth and rights checks, C is made
// without repeating them, and the disposition is REG_CREATED_NEW_KEY.
template <RegistryBacking Backing>
LSTATUS InMemoryRegistry<Backing>::RegCreateKeyExW(HKEY parent, LPCWSTR subKey, DWORD, LPWSTR,
                                                   DWORD, REGSAM access, void*, HKEY* result,
                                                   DWORD* disposition) try {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  FoundKey from;
  if (const LSTATUS status = Find(parent, from); status != ERROR_SUCCESS) return status;
  if (in_memory_registry::IsEmpty(subKey) && from.isRoot) {
    *result = parent;
    if (disposition != nullptr) *disposition = REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
  }
  // Every name is checked before the first key is made, so that a refused
  // path leaves nothing behind.
  SubKeyPath names(subKey);
  std::u16string_view name;
  std::size_t levels = 0;
  while (!names.AtEnd()) {
    if (const LSTATUS status = names.Next(name); status != ERROR_SUCCESS) return status;
    // Asked for names of existing keys too, since this pass does not look at the tree.
    if (!backing.HoldsKeyName(name)) return ERROR_INVALID_PARAMETER;
    ++levels;
  }
  KeyNode* key = from.key;
  bool created = false;
  // Back to the start of the path. With a single level, name still holds that name from the first
  // pass.
  names = SubKeyPath(subKey);
  for (std::size_t level = 0; level < levels; ++level) {
    // A path of one name, as most are, is read once.
    if (levels > 1) names.Next(name);
    KeyNode* child = key->FindSubKey(name);
    if (child != nullptr) {
      // A new key has no sub-keys, so existing keys all come before the first new one, and a
      // failure here leaves nothing half made.
      if (const LSTATUS status = Reach(*child); status != ERROR_SUCCESS) return status;
    } else {
      if (!created) {
        // The depth the last key would have: from a key at depth 3, two names give 5. A path that
        // exists in full is not measured.
        if (from.key->Depth() + levels > kMaxKeyDepth) return ERROR_INVALID_PARAMETER;
        // Directly below the handle's key, the handle's own rights decide. Further down there is
        // no handle for the key that gets the new sub-key, so the call's allowed rights and the
        // backing decide.
        const bool mayCreate = key == from.key ? (from.access & KEY_CREATE_SUB_KEY) != 0
                                               : !Refuses(from, *key, KEY_CREATE_SUB_KEY);
        if (!mayCreate) return ERROR_ACCESS_DENIED;
        created = true;
      }
      child = &tree.AddSubKey(*key, name);
    }
    key = child;
  }
  // Only a key that was already there is checked for the rights asked for; whoever makes a key
  // gets the handle as requested.
  if (!created && Refuses(from, *key, access)) return ERROR_ACCESS_DENIED;
  *result = handles.Add(*key, access);
  if (disposition != nullptr) {
    *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  }
  return ERROR_SUCCESS;
} catch (const std::bad_alloc&) {
  return ERROR_OUTOFMEMORY;
}

// Skips Find, so the backing is not asked and the handle of a deleted key can still be closed.
// Closing the same handle twice gives ERROR_INVALID_HANDLE, as its value is not used again.
template <RegistryBacking Backing>
LSTATUS InMemoryRegistry<Backing>::RegCloseKey(HKEY key) {
  if (key == nullptr) return ERROR_INVALID_HANDLE;
  if (RootIndex(key) >= 0) return ERROR_SUCCESS;
  return handles.Remove(key, tree) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

template <RegistryBacking Backing>
LSTATUS InMemoryRegistry<Backing>::RegDeleteKeyExW(HKEY key, LPCWSTR subKey, REGSAM view,
                                                   DWORD reserved) try {
  // The view is checked but then goes unused, since the tree has one view: 0x0100 passes, while
  // 0x20019 has bits outside the view bits and is refused.
  if (reserved != 0 || (view & ~KEY_VIEW_BITS) != 0) return ERROR_INVALID_PARAMETER;
  return DeleteKey(key, subKey);
} catch (const std::bad_alloc&) {
  return ERROR_OUTOFMEMORY;
}

template <RegistryBacking Backing>
LSTATUS InMemoryRegistry<Backing>::RegDeleteKeyW(HKEY key, LPCWSTR subKey) try {
  return DeleteKey(key, subKey);
} catch (const std::bad_alloc&) {
  return ERROR_OUTOFMEMORY;
}

template <RegistryBacking Backing>
LSTATUS InMemoryRegistry<Backing>::RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name,
                                                 DWORD* nameLength, DWORD* reserved,
                                                 LPWSTR keyClass, DWORD* classLength,
                                                 FILETIME* lastWriteTime) try {
  FoundKey found;
  if (const LSTATUS status = Find(key, found); status != ERROR_SUCCESS) return status;
  // Rights come before arguments: a handle without this right gets ERROR_ACCESS_DENIED even when
  // the buffers are wrong as well.
  if ((found.access & KEY_ENUMERATE_SUB_KEYS) == 0) return ERROR_ACCESS_DENIED;
  return EnumerateSubKey(*found.key, index, name, nameLength, reserved, keyClass, classLength,
                         lastWriteTime);
} catch (const std::bad_alloc&) {
  return ERROR_OUTOFMEMORY;
}

template <RegistryBacking Backing>
LSTATUS InMemoryRegistry<Backing>::RegQueryInfoKeyW(
    HKEY key, LPWSTR keyClass, DWORD* classLength, DWORD* reserved, DWORD* subKeys,
    DWORD* maxSubKeyLength, DWORD* maxClassLength, DWORD* values, DWORD* maxValueNameLength,
    DWORD* maxValueLength, DWORD* securityDescriptor, FILETIME* lastWriteTime) try {
  FoundKey found;
  if (const LSTATUS status = Find(key, found); status != ERROR_SUCCESS) return status;
  // This right is needed even by a caller that wants only the number of sub-keys.
  if ((found.access & KEY_QUERY_VALUE) == 0) return ERROR_ACCESS_DENIED;
  return QueryKeyInfo(*found.key, keyClass, classLength, reserved, subKeys, maxSubKeyLength,
                      maxClassLength, values, maxValueNameLength, maxValueLength,
                      securityDescriptor, lastWriteTime);
} catch (const std::bad_alloc&) {
  return ERROR_OUTOFMEMORY;
}

template <RegistryBacking Backing>
LSTATUS InMemoryRegistry<Backing>::RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD, DWORD type,
                                                  const BYTE* data, DWORD size) try {
  FoundKey found;
  if (const LSTATUS status = Find(key, found); status != ERROR_SUCCESS) return status;
  if ((found.access & KEY_SET_VALUE) == 0) return ERROR_ACCESS_DENIED;
  const std::u16string_view name = in_memory_registry::ValueName(valueName);
  // Null data is fine with size 0 and stores an empty value. Type and size are not compared, so a
  // REG_DWORD of three bytes passes this check.
  if (name.size() > kMaxValueNameUnits || !backing.HoldsValueName(name) ||
      (data == nullptr && size != 0)) {
    return ERROR_INVALID_PARAMETER;
  }
  tree.SetValue(*found.key, name, type, data, size);
  return ERROR_SUCCESS;
} catch (const std::bad_alloc&) {
  return ERROR_OUTOFMEMORY;
}

template <RegistryBacking Backing>
LSTATUS InMemoryRegistry<Backing>::RegDeleteValueW(HKEY key, LPCWSTR valueName) try {
  FoundKey found;
  if (const LSTATUS status = Find(key, found); status != ERROR_SUCCESS) return status;
  if ((found.access & KEY_SET_VALUE) == 0) return ERROR_ACCESS_DENIED;
  // A name too long to exist is a bad argument, not a missing value.
  if (in_memory_registry::ValueName(valueName).size() > kMaxValueNameUnits)
    return ERROR_INVALID_PARAMETER;
  if (!tree.DeleteValue(*found.key, in_memory_registry::ValueName(valueName)))
    return ERROR_FILE_NOT_FOUND;
  return ERROR_SUCCESS;
} catch (const std::bad_alloc&) {
  return ERROR_OUTOFMEMORY;
}

// size is the buffer's room on entry and the value's length in bytes on return. For a value of 10
// bytes and a *size of 4, the call returns ERROR_MORE_DATA with *size at 10 and data untouched;
// with null data it succeeds and gives 10.
template <RegistryBacking Backing>
LSTATUS InMemoryRegistry<Backing>::RegQueryValueExW(HKEY key, LPCWSTR valueName, DWORD* reserved,
                                                    DWORD* type, BYTE* data, DWORD* size) try {
  FoundKey found;
  if (const LSTATUS status = Find(key, found); status != ERROR_SUCCESS) return status;
  if ((found.access & KEY_QUERY_VALUE) == 0) return ERROR_ACCESS_DENIED;
  if (reserved != nullptr || (data != nullptr && size == nullptr) ||
      in_memory_registry::ValueName(valueName).size() > kMaxValueNameUnits) {
    return ERROR_INVALID_PARAMETER;
  }
  const std::optional<StoredValue> value =
      found.key->FindValue(in_memory_registry::ValueName(valueName));
  if (!value) return ERROR_FILE_NOT_FOUND;
  // Set before the room is checked, so a caller told ERROR_MORE_DATA knows the type too.
  if (type != nullptr) *type = value->Type();
  // data is null here as well, by the check above, so the caller wanted only the type or whether
  // the value exists.
  if (size == nullptr) return ERROR_SUCCESS;
  const DWORD needed = static_cast<DWORD>(value->Data().size());
  if (data != nullptr && *size < needed) {
    *size = needed;
    return ERROR_MORE_DATA;
  }
  // memcpy must not be given a null pointer even for no bytes, and an empty value's data may have
  // one.
  if (data != nullptr && needed != 0) std::memcpy(data, value->Data().data(), needed);
  *size = needed;
  return ERROR_SUCCESS;
} catch (const std::bad_alloc&) {
  return ERROR_OUTOFMEMORY;
}

template <RegistryBacking Backing>
LSTATUS InMemoryRegistry<Backing>::RegEnumValueW(HKEY key, DWORD index, LPWSTR valueName,
                                                 DWORD* valueNameLength, DWORD* reserved,
                                                 DWORD* type, BYTE* data, DWORD* size) try {
  FoundKey found;
  if (const LSTATUS status = Find(key, found); status != ERROR_SUCCESS) return status;
  if ((found.access & KEY_QUERY_VALUE) == 0) return ERROR_ACCESS_DENIED;
  if (valueName == nullptr || valueNameLength == nullptr || reserved != nullptr ||
      (data != nullptr && size == nullptr)) {
    return ERROR_INVALID_PARAMETER;
  }
  const ValueList& values = found.key->Values();
  // index is a position in the list as it stands in this call; the first one past the end tells
  // the caller to stop.
  if (index >= values.size()) return ERROR_NO_MORE_ITEMS;
  const StoredValue value = values[index];
  const DWORD needed = static_cast<DWORD>(value.Data().size());
  const std::u16string_view name = value.Name();
  // The name fits only with room for its NUL; a buffer too small is left as it was.
  if (name.size() >= *valueNameLength) return ERROR_MORE_DATA;
  // Both buffers are checked before either is filled, so a short data buffer does not leave a name
  // behind; only *size changes.
  if (data != nullptr && *size < needed) {
    *size = needed;
    return ERROR_MORE_DATA;
  }
  std::copy(name.begin(), name.end(), valueName);
  valueName[name.size()] = 0;
  *valueNameLength = static_cast<DWORD>(name.size());
  if (type != nullptr) *type = value.Type();
  if (data != nullptr && needed != 0) std::memcpy(data, value.Data().data(), needed);
  // data may be null while size is not, which asks for the length alone.
  if (size != nullptr) *size = needed;
  return ERROR_SUCCESS;
} catch (const std::bad_alloc&) {
  return ERROR_OUTOFMEMORY;
}

}  // namespace platform::registry_model
