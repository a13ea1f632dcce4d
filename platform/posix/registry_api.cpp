// The registry functions over the stand-in store, with the statuses the
// Windows registry gives for what the engine and its tests can meet. A store
// that runs out of memory says so with ERROR_OUTOFMEMORY; nothing is thrown.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <string_view>

#include "platform/posix/registry_stand_in.h"
#include "platform/posix/registry_store_file.h"
#include "platform/registry.h"
#include "platform/registry_model/key_queries.h"
#include "platform/registry_model/sub_key_path.h"

namespace platform {
namespace {

using registry_model::SubKeyPath;
using stand_in::KeyNode;
using stand_in::StandInRegistry;

struct FoundKey {
  KeyNode* key = nullptr;
  REGSAM access = 0;
  bool isRoot = false;
};

// One registry call: the registry's call lock for its length, and the store's
// session begun by the first call that needs the store.
class RegistryCall {
 public:
  RegistryCall() : registry(StandInRegistry::Instance()), lock(registry.callLock) {}

  // The key behind a handle, in a session of the store.
  LONG Find(HKEY handle, FoundKey& found) {
    if (handle == nullptr) return ERROR_INVALID_HANDLE;
    const int root = stand_in::RootIndex(handle);
    const stand_in::OpenKey* open = root >= 0 ? nullptr : registry.handles.Find(handle);
    if (root < 0 && open == nullptr) return ERROR_INVALID_HANDLE;
    // A handle may outlive the session it was opened in; the next one may
    // find its key deleted by another process.
    if (const LONG status = registry.session.Begin(registry.tree); status != ERROR_SUCCESS) {
      return status;
    }
    const REGSAM allowed = registry.session.AllowedAccess();
    if (root >= 0) {
      found = {&registry.tree.Root(static_cast<std::size_t>(root)), KEY_ALL_ACCESS & allowed, true};
      return ERROR_SUCCESS;
    }
    if (open->key->IsDeleted()) return ERROR_KEY_DELETED;
    found = {open->key, open->access & allowed, false};
    return ERROR_SUCCESS;
  }

  bool Refuses(const KeyNode& key, REGSAM access) const {
    return (access & ~registry.session.AllowedAccess()) != 0 ||
           registry.testHooks.Refuses(registry.tree, key, access);
  }

  StandInRegistry& registry;

 private:
  std::lock_guard<std::mutex> lock;
};

LONG FindPath(KeyNode* start, LPCWSTR path, KeyNode*& found) {
  SubKeyPath names(path);
  std::u16string_view name;
  KeyNode* key = start;
  while (!names.AtEnd()) {
    if (const LONG status = names.Next(name); status != ERROR_SUCCESS) return status;
    key = key == nullptr ? nullptr : key->FindSubKey(name);
  }
  // The whole path is checked even after a missing key, so a bad path is
  // reported as such whether or not its start exists.
  if (key == nullptr) return ERROR_FILE_NOT_FOUND;
  found = key;
  return ERROR_SUCCESS;
}

// A value name as the registry functions take it: null for the default value.
std::u16string_view ValueName(LPCWSTR name) {
  return name == nullptr ? std::u16string_view() : std::u16string_view(name);
}

// Whether the store can hold a value of this name (null: the default value).
bool IsStorableValueName(LPCWSTR name) {
  const std::u16string_view units = ValueName(name);
  return units.size() <= stand_in::kMaxValueNameUnits &&
         stand_in::IsStorableValueName(units.data(), units.size());
}

bool IsEmpty(LPCWSTR name) { return name == nullptr || *name == 0; }

LONG DeleteKey(HKEY key, LPCWSTR subKey) try {
  RegistryCall call;
  FoundKey parent;
  if (const LONG status = call.Find(key, parent); status != ERROR_SUCCESS) return status;
  if (subKey == nullptr) return ERROR_INVALID_PARAMETER;
  KeyNode* target = nullptr;
  if (const LONG status = FindPath(parent.key, subKey, target); status != ERROR_SUCCESS) {
    return status;
  }
  if (target->Parent() == nullptr || !target->SubKeys().empty() ||
      call.Refuses(*target, KEY_SET_VALUE)) {
    return ERROR_ACCESS_DENIED;
  }
  call.registry.tree.DeleteKey(*target);
  return ERROR_SUCCESS;
} catch (const std::bad_alloc&) {
  return ERROR_OUTOFMEMORY;
}

}  // namespace

LSTATUS RegOpenKeyExW(HKEY parent, LPCWSTR subKey, DWORD, REGSAM access, HKEY* result) try {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  RegistryCall call;
  FoundKey from;
  if (const LONG status = call.Find(parent, from); status != ERROR_SUCCESS) return status;
  if (IsEmpty(subKey) && from.isRoot) {
    *result = parent;
    return ERROR_SUCCESS;
  }
  KeyNode* key = from.key;
  if (const LONG status = FindPath(from.key, subKey, key); status != ERROR_SUCCESS) return status;
  if (call.Refuses(*key, access)) return ERROR_ACCESS_DENIED;
  *result = call.registry.handles.Add(*key, access);
  return ERROR_SUCCESS;
} catch (const std::bad_alloc&) {
  return ERROR_OUTOFMEMORY;
}

LSTATUS RegCreateKeyExW(HKEY parent, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM access, void*,
                        HKEY* result, DWORD* disposition) try {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  RegistryCall call;
  FoundKey from;
  if (const LONG status = call.Find(parent, from); status != ERROR_SUCCESS) return status;
  if (IsEmpty(subKey) && from.isRoot) {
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
    if (const LONG status = names.Next(name); status != ERROR_SUCCESS) return status;
    if (!stand_in::IsStorableKeyName(name.data(), name.size())) return ERROR_INVALID_PARAMETER;
    ++levels;
  }
  KeyNode* key = from.key;
  bool created = false;
  names = SubKeyPath(subKey);
  for (std::size_t level = 0; level < levels; ++level) {
    names.Next(name);
    KeyNode* child = key->FindSubKey(name);
    if (child == nullptr) {
      if (!created) {
        if (from.key->Depth() + levels > stand_in::kMaxKeyDepth) {
          return ERROR_INVALID_PARAMETER;
        }
        const bool mayCreate = key == from.key ? (from.access & KEY_CREATE_SUB_KEY) != 0
                                               : !call.Refuses(*key, KEY_CREATE_SUB_KEY);
        if (!mayCreate) return ERROR_ACCESS_DENIED;
        created = true;
      }
      child = &call.registry.tree.AddSubKey(*key, name);
    }
    key = child;
  }
  if (!created && call.Refuses(*key, access)) return ERROR_ACCESS_DENIED;
  *result = call.registry.handles.Add(*key, access);
  if (disposition != nullptr)
    *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return ERROR_SUCCESS;
} catch (const std::bad_alloc&) {
  return ERROR_OUTOFMEMORY;
}

LSTATUS RegCloseKey(HKEY key) try {
  if (key == nullptr) return ERROR_INVALID_HANDLE;
  if (stand_in::RootIndex(key) >= 0) return ERROR_SUCCESS;
  RegistryCall call;
  return call.registry.handles.Remove(key, call.registry.tree) ? ERROR_SUCCESS
                                                               : ERROR_INVALID_HANDLE;
} catch (const std::bad_alloc&) {
  return ERROR_OUTOFMEMORY;
}

LSTATUS RegDeleteKeyExW(HKEY key, LPCWSTR subKey, REGSAM view, DWORD reserved) try {
  {
    StandInRegistry& registry = StandInRegistry::Instance();
    std::lock_guard lock(registry.callLock);
    ++registry.testHooks.calls.regDeleteKeyEx;
  }
  if (reserved != 0 || (view & ~KEY_VIEW_BITS) != 0) return ERROR_INVALID_PARAMETER;
  return DeleteKey(key, subKey);
} catch (const std::bad_alloc&) {
  return ERROR_OUTOFMEMORY;
}

LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey) try {
  {
    StandInRegistry& registry = StandInRegistry::Instance();
    std::lock_guard lock(registry.callLock);
    ++registry.testHooks.calls.regDeleteKey;
  }
  return DeleteKey(key, subKey);
} catch (const std::bad_alloc&) {
  return ERROR_OUTOFMEMORY;
}

LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, DWORD* nameLength, DWORD* reserved,
                      LPWSTR keyClass, DWORD* classLength, FILETIME* lastWriteTime) try {
  RegistryCall call;
  FoundKey found;
  if (const LONG status = call.Find(key, found); status != ERROR_SUCCESS) return status;
  if ((found.access & KEY_ENUMERATE_SUB_KEYS) == 0) return ERROR_ACCESS_DENIED;
  return registry_model::EnumerateSubKey(*found.key, index, name, nameLength, reserved, keyClass,
                                         classLength, lastWriteTime);
} catch (const std::bad_alloc&) {
  return ERROR_OUTOFMEMORY;
}

LSTATUS RegQueryInfoKeyW(HKEY key, LPWSTR keyClass, DWORD* classLength, DWORD* reserved,
                         DWORD* subKeys, DWORD* maxSubKeyLength, DWORD* maxClassLength,
                         DWORD* values, DWORD* maxValueNameLength, DWORD* maxValueLength,
                         DWORD* securityDescriptor, FILETIME* lastWriteTime) try {
  RegistryCall call;
  FoundKey found;
  if (const LONG status = call.Find(key, found); status != ERROR_SUCCESS) return status;
  if ((found.access & KEY_QUERY_VALUE) == 0) return ERROR_ACCESS_DENIED;
  return registry_model::QueryKeyInfo(*found.key, keyClass, classLength, reserved, subKeys,
                                      maxSubKeyLength, maxClassLength, values, maxValueNameLength,
                                      maxValueLength, securityDescriptor, lastWriteTime);
} catch (const std::bad_alloc&) {
  return ERROR_OUTOFMEMORY;
}

LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD, DWORD type, const BYTE* data,
                       DWORD size) try {
  RegistryCall call;
  FoundKey found;
  if (const LONG status = call.Find(key, found); status != ERROR_SUCCESS) return status;
  if ((found.access & KEY_SET_VALUE) == 0) return ERROR_ACCESS_DENIED;
  if (!IsStorableValueName(valueName) || (data == nullptr && size != 0)) {
    return ERROR_INVALID_PARAMETER;
  }
  call.registry.tree.SetValue(*found.key, ValueName(valueName), type, data, size);
  return ERROR_SUCCESS;
} catch (const std::bad_alloc&) {
  return ERROR_OUTOFMEMORY;
}

LSTATUS RegDeleteValueW(HKEY key, LPCWSTR valueName) try {
  RegistryCall call;
  FoundKey found;
  if (const LONG status = call.Find(key, found); status != ERROR_SUCCESS) return status;
  if ((found.access & KEY_SET_VALUE) == 0) return ERROR_ACCESS_DENIED;
  if (ValueName(valueName).size() > stand_in::kMaxValueNameUnits) return ERROR_INVALID_PARAMETER;
  if (!call.registry.tree.DeleteValue(*found.key, ValueName(valueName))) {
    return ERROR_FILE_NOT_FOUND;
  }
  return ERROR_SUCCESS;
} catch (const std::bad_alloc&) {
  return ERROR_OUTOFMEMORY;
}

LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, DWORD* reserved, DWORD* type, BYTE* data,
                         DWORD* size) try {
  RegistryCall call;
  FoundKey found;
  if (const LONG status = call.Find(key, found); status != ERROR_SUCCESS) return status;
  if ((found.access & KEY_QUERY_VALUE) == 0) return ERROR_ACCESS_DENIED;
  if (reserved != nullptr || (data != nullptr && size == nullptr) ||
      ValueName(valueName).size() > stand_in::kMaxValueNameUnits) {
    return ERROR_INVALID_PARAMETER;
  }
  const stand_in::StoredValue* value = found.key->FindValue(ValueName(valueName));
  if (value == nullptr) return ERROR_FILE_NOT_FOUND;
  if (type != nullptr) *type = value->Type();
  if (size == nullptr) return ERROR_SUCCESS;
  const DWORD needed = static_cast<DWORD>(value->Data().size());
  if (data != nullptr && *size < needed) {
    *size = needed;
    return ERROR_MORE_DATA;
  }
  if (data != nullptr && needed != 0) std::memcpy(data, value->Data().data(), needed);
  *size = needed;
  return ERROR_SUCCESS;
} catch (const std::bad_alloc&) {
  return ERROR_OUTOFMEMORY;
}

LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR valueName, DWORD* valueNameLength,
                      DWORD* reserved, DWORD* type, BYTE* data, DWORD* size) try {
  RegistryCall call;
  FoundKey found;
  if (const LONG status = call.Find(key, found); status != ERROR_SUCCESS) return status;
  if ((found.access & KEY_QUERY_VALUE) == 0) return ERROR_ACCESS_DENIED;
  if (valueName == nullptr || valueNameLength == nullptr || reserved != nullptr ||
      (data != nullptr && size == nullptr)) {
    return ERROR_INVALID_PARAMETER;
  }
  const auto& values = found.key->Values();
  if (index >= values.size()) return ERROR_NO_MORE_ITEMS;
  const stand_in::StoredValue& value = values[index];
  const DWORD needed = static_cast<DWORD>(value.Data().size());
  const std::u16string_view name = value.Name();
  if (name.size() >= *valueNameLength) return ERROR_MORE_DATA;
  if (data != nullptr && *size < needed) {
    *size = needed;
    return ERROR_MORE_DATA;
  }
  std::copy(name.begin(), name.end(), valueName);
  valueName[name.size()] = 0;
  *valueNameLength = static_cast<DWORD>(name.size());
  if (type != nullptr) *type = value.Type();
  if (data != nullptr && needed != 0) std::memcpy(data, value.Data().data(), needed);
  if (size != nullptr) *size = needed;
  return ERROR_SUCCESS;
} catch (const std::bad_alloc&) {
  return ERROR_OUTOFMEMORY;
}

}  // namespace platform
