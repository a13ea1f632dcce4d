/*
 * Answers registry calls from two key trees in memory, so that changes are made to a picture of
 * the registry while the real one is opened with KEY_READ alone. `held` takes the changes and
 * `before` keeps what was read. A registry function finds its key through Find, may walk a path
 * with FindPath or CreatePath, and Read fetches a key from the platform when it is first reached.
 * `unread` lists the keys of `held` still to be fetched. A key is read before a handle to it is
 * given out, and the functions that take a handle rely on this.
 */
#include "registry/overlay/registry_overlay.h"

#include <algorithm>
#include <array>
#include <new>
#include <utility>

#include "platform/registry_model/key_queries.h"
#include "platform/registry_model/sub_key_path.h"
#include "platform/text.h"

using platform::BYTE;
using platform::DWORD;
using platform::HKEY;
using platform::LONG;
using platform::LPCWSTR;
using platform::LPWSTR;
using platform::LSTATUS;
using platform::REGSAM;
using platform::WCHAR;

namespace {

using platform::registry_model::kMaxKeyDepth;
using platform::registry_model::kMaxKeyNameUnits;
using platform::registry_model::kMaxValueNameUnits;

using platform::registry_model::kRootCount;

// The predefined roots in the model's order, HKEY_CLASSES_ROOT (0x80000000) first. Made
// on each call rather than kept in a table: a table initialised from the platform's
// handle constants could be filled before they are.
HKEY RootHandle(std::size_t index) {
  return platform::PredefinedKey(0x80000000u + static_cast<std::uintptr_t>(index));
}

// In the order of RootHandle, since one index serves both: index 2 is HKEY_LOCAL_MACHINE,
// 0x80000002.
constexpr std::array<LPCWSTR, kRootCount> kRootNames = {
    u"HKEY_CLASSES_ROOT",     u"HKEY_CURRENT_USER",   u"HKEY_LOCAL_MACHINE", u"HKEY_USERS",
    u"HKEY_PERFORMANCE_DATA", u"HKEY_CURRENT_CONFIG", u"HKEY_DYN_DATA",
};

int RootIndex(HKEY handle) {
  for (std::size_t index = 0; index < kRootCount; ++index) {
    if (RootHandle(index) == handle) return static_cast<int>(index);
  }
  return -1;
}

bool IsEmpty(LPCWSTR name) { return name == nullptr || *name == 0; }

// A null name has length 0, as it stands for the key's default value just like an empty one.
std::size_t NameLength(LPCWSTR name) {
  std::size_t length = 0;
  if (name != nullptr) {
    while (name[length] != 0) ++length;
  }
  return length;
}

// The names of a sub-key path (sub_key_path.h), each a string of its own.
LSTATUS SplitPath(LPCWSTR path, std::vector<std::u16string>& names) {
  names.clear();
  platform::registry_model::SubKeyPath rest(path);
  std::u16string_view name;
  while (!rest.AtEnd()) {
    if (const LSTATUS status = rest.Next(name); status != platform::ERROR_SUCCESS) return status;
    names.emplace_back(name);
  }
  return platform::ERROR_SUCCESS;
}

// What the real registry holds of one key.
struct RealKey {
  struct Value {
    std::u16string name;
    DWORD type = 0;
    std::vector<BYTE> data;
  };
  std::vector<Value> values;
  // Names alone: what a sub-key holds is fetched when a path leads to it.
  std::vector<std::u16string> subKeyNames;
};

// Reads a key's values and the names of its sub-keys through the platform,
// with read access only. A key that is not there (gone since its parent was
// read) reads as empty.
LSTATUS ReadRealKey(HKEY root, const std::u16string& path, RealKey& real) {
  HKEY key = nullptr;
  // A null path opens the root itself, for which PathBelowRoot gives an empty string.
  const LSTATUS opened = platform::RegOpenKeyExW(root, path.empty() ? nullptr : path.c_str(), 0,
                                                 platform::KEY_READ, &key);
  if (opened == platform::ERROR_FILE_NOT_FOUND) return platform::ERROR_SUCCESS;
  if (opened != platform::ERROR_SUCCESS) return opened;

  DWORD longestValueName = 0;
  DWORD largestValue = 0;
  LSTATUS status =
      platform::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 &longestValueName, &largestValue, nullptr, nullptr);
  // One more than the longest name, as RegQueryInfoKeyW does not count the closing NUL. If the
  // query failed, the loops below do not run and its status is returned.
  std::vector<WCHAR> name(std::max<DWORD>(longestValueName, kMaxKeyNameUnits) + 1);
  std::vector<BYTE> data(largestValue);
  for (DWORD index = 0; status == platform::ERROR_SUCCESS; ++index) {
    auto nameLength = static_cast<DWORD>(name.size());
    auto size = static_cast<DWORD>(data.size());
    DWORD type = 0;
    status = platform::RegEnumValueW(key, index, name.data(), &nameLength, nullptr, &type,
                                     data.empty() ? nullptr : data.data(), &size);
    if (status == platform::ERROR_MORE_DATA) {
      // Grown since the query: the same index again with room for it.
      name.resize(kMaxValueNameUnits + 1);
      // Doubling plus one grows even an empty buffer, and makes progress when `size` asks for no
      // more than there is: 100 bytes become at least 201.
      data.resize(std::max<std::size_t>(size, data.size() * 2 + 1));
      // Undoes the loop's step. At index 0 it wraps round and the step brings it back to 0, which
      // is well defined for an unsigned type.
      --index;
      status = platform::ERROR_SUCCESS;
      continue;
    }
    if (status != platform::ERROR_SUCCESS) break;
    real.values.push_back({std::u16string(name.data(), nameLength), type,
                           std::vector<BYTE>(data.begin(), data.begin() + size)});
  }
  // Running out of items is the normal end, and the status must be success again for the sub-key
  // loop to start.
  if (status == platform::ERROR_NO_MORE_ITEMS) status = platform::ERROR_SUCCESS;

  WCHAR subKeyName[kMaxKeyNameUnits + 1];
  for (DWORD index = 0; status == platform::ERROR_SUCCESS; ++index) {
    DWORD length = kMaxKeyNameUnits + 1;
    status = platform::RegEnumKeyExW(key, index, subKeyName, &length, nullptr, nullptr, nullptr,
                                     nullptr);
    if (status == platform::ERROR_SUCCESS) real.subKeyNames.emplace_back(subKeyName, length);
  }
  if (status == platform::ERROR_NO_MORE_ITEMS) status = platform::ERROR_SUCCESS;
  platform::RegCloseKey(key);
  return status;
}

// Called for both trees with the same data. Sub-keys are added without contents, and Read then
// lists those of `held` as unread.
void PutRealKey(platform::registry_model::KeyTree& tree, platform::registry_model::KeyNode& key,
                const RealKey& real) {
  for (const RealKey::Value& value : real.values) {
    tree.SetValue(key, value.name, value.type, value.data.data(), value.data.size());
  }
  for (const std::u16string& name : real.subKeyNames) tree.AddSubKey(key, name);
}

// Turns a failure to allocate into the status the registry gives for it.
template <typename Call>
LSTATUS Guarded(Call call) noexcept {
  // Memory running out is the one exception turned into a status; because of `noexcept`, another
  // one would end the program.
  try {
    return call();
  } catch (const std::bad_alloc&) {
    return platform::ERROR_OUTOFMEMORY;
  }
}

}  // namespace

// The roots of `held` exist from the start, but not their contents. Those of `before` need no
// listing, as Read fills both trees together.
RegistryOverlay::RegistryOverlay() {
  for (std::size_t index = 0; index < kRootCount; ++index) unread.insert(&held.Root(index));
}

RegistryOverlay::~RegistryOverlay() = default;

std::u16string RegistryOverlay::RootName(std::size_t index) { return kRootNames[index]; }

// --- Keys and handles -------------------------------------------------------

std::size_t RegistryOverlay::RootIndexOf(const KeyNode& key) const {
  // Roots are told by address, so the key may be from either tree.
  const KeyNode* top = &key;
  while (top->Parent() != nullptr) top = top->Parent();
  for (std::size_t index = 0; index < kRootCount; ++index) {
    if (&held.Root(index) == top || &before.Root(index) == top) return index;
  }
  return 0;
}

std::u16string RegistryOverlay::PathBelowRoot(const KeyNode& key) const {
  // The walk goes upwards, so the names are gathered last first and joined in reverse: ZUR, then
  // Software, gives Software\ZUR. A root gives an empty path.
  std::vector<const KeyNode*> chain;
  for (const KeyNode* at = &key; at->Parent() != nullptr; at = at->Parent()) chain.push_back(at);
  std::u16string path;
  for (auto at = chain.rbegin(); at != chain.rend(); ++at) {
    if (!path.empty()) path += u'\\';
    path += (*at)->Name();
  }
  return path;
}

// Finds the key with the same root and path in `tree`, name by name, or null where a name on the
// way is missing there.
RegistryOverlay::KeyNode* RegistryOverlay::Counterpart(const KeyNode& key, KeyTree& tree) {
  std::vector<const KeyNode*> chain;
  for (const KeyNode* at = &key; at->Parent() != nullptr; at = at->Parent()) chain.push_back(at);
  KeyNode* found = &tree.Root(RootIndexOf(key));
  for (auto at = chain.rbegin(); at != chain.rend() && found != nullptr; ++at) {
    found = found->FindSubKey((*at)->Name());
  }
  return found;
}

// Fetches a key's contents once. The real registry is read before either tree changes, so after a
// failure the key stays in `unread` and the next visit tries again.
LSTATUS RegistryOverlay::Read(KeyNode& key) {
  if (!unread.contains(&key)) return platform::ERROR_SUCCESS;
  RealKey real;
  const LSTATUS status = ReadRealKey(RootHandle(RootIndexOf(key)), PathBelowRoot(key), real);
  if (status != platform::ERROR_SUCCESS) return status;
  KeyNode* readBefore = Counterpart(key, before);
  if (readBefore != nullptr) PutRealKey(before, *readBefore, real);
  // This cannot overwrite a change: no handle to the key is given out, and no sub-key made in it,
  // until it has been read.
  PutRealKey(held, key, real);
  unread.erase(&key);
  // A key made by CreatePath is not listed here, so one deleted and made again starts empty,
  // whatever the real registry still holds under that name.
  for (const std::u16string& name : real.subKeyNames) unread.insert(key.FindSubKey(name));
  return platform::ERROR_SUCCESS;
}

LSTATUS RegistryOverlay::Find(HKEY handle, FoundKey& found) {
  if (handle == nullptr) return platform::ERROR_INVALID_HANDLE;
  const int root = RootIndex(handle);
  if (root >= 0) {
    // A predefined handle needs no opening, so its key is read here; keys behind other handles
    // were read, or newly made, on the way to them.
    KeyNode& key = held.Root(static_cast<std::size_t>(root));
    if (const LSTATUS status = Read(key); status != platform::ERROR_SUCCESS) return status;
    found = {&key, platform::KEY_ALL_ACCESS, true};
    return platform::ERROR_SUCCESS;
  }
  const auto value = reinterpret_cast<std::uintptr_t>(handle);
  const auto open = handles.find(value);
  if (open == handles.end()) return platform::ERROR_INVALID_HANDLE;
  // Deleting a key leaves its handles in `handles`, so they are told apart from unknown ones until
  // RegCloseKey takes them out.
  if (open->second.key->IsDeleted()) return platform::ERROR_KEY_DELETED;
  found = {open->second.key, open->second.access, false};
  return platform::ERROR_SUCCESS;
}

// The whole path is checked before any key is looked up, so a bad path is
// reported as such whether or not its start exists.
LSTATUS RegistryOverlay::FindPath(KeyNode& start, LPCWSTR path, KeyNode*& found) {
  std::vector<std::u16string> names;
  if (const LSTATUS status = SplitPath(path, names); status != platform::ERROR_SUCCESS) {
    return status;
  }
  KeyNode* key = &start;
  for (const std::u16string& name : names) {
    key = key->FindSubKey(name);
    if (key == nullptr) return platform::ERROR_FILE_NOT_FOUND;
    // Read before the next name is looked up, since until then the key has no sub-keys to find.
    // The last key is read too, ready for a handle.
    if (const LSTATUS status = Read(*key); status != platform::ERROR_SUCCESS) return status;
  }
  found = key;
  return platform::ERROR_SUCCESS;
}

// Every name is checked before the first key is made, so that a refused path
// leaves nothing behind.
LSTATUS RegistryOverlay::CreatePath(const FoundKey& from, LPCWSTR path, KeyNode*& found,
                                    bool& created) {
  std::vector<std::u16string> names;
  if (const LSTATUS status = SplitPath(path, names); status != platform::ERROR_SUCCESS) {
    return status;
  }
  created = false;
  KeyNode* key = from.key;
  for (const std::u16string& name : names) {
    KeyNode* child = key->FindSubKey(name);
    if (child != nullptr) {
      if (const LSTATUS status = Read(*child); status != platform::ERROR_SUCCESS) return status;
    } else {
      // The checks run once, before the first new key. Nothing exists below a new key, so the
      // names that follow are new as well and no Read can fail after it.
      if (!created) {
        // The whole path counts: a start at depth 3 with 4 names makes 7, however many of them
        // exist.
        if (from.key->Depth() + names.size() > kMaxKeyDepth) {
          return platform::ERROR_INVALID_PARAMETER;
        }
        // The right belongs to the handle's own key, so it is needed when the first new key goes
        // directly into that one. For B\C it is checked if B is missing, but not if B is there and
        // C is missing.
        if (key == from.key && (from.access & platform::KEY_CREATE_SUB_KEY) == 0) {
          return platform::ERROR_ACCESS_DENIED;
        }
        created = true;
      }
      // Added to `held` alone, so that `before` goes on showing what was read.
      child = &held.AddSubKey(*key, name);
    }
    key = child;
  }
  found = key;
  return platform::ERROR_SUCCESS;
}

HKEY RegistryOverlay::AddHandle(KeyNode& key, REGSAM access) {
  // Aligned like a pointer and far below the predefined roots; never reused.
  lastHandle += 4;
  const std::uintptr_t value = 0x10000 + lastHandle;
  // Stored before the count goes up, so that a failure to allocate leaves `openHandles` as it was.
  // RegCloseKey calls ReleaseHandle for the same key.
  handles.emplace(value, OpenHandle{&key, access});
  ++key.openHandles;
  return reinterpret_cast<HKEY>(value);
}

LSTATUS RegistryOverlay::DeleteKey(HKEY parent, LPCWSTR subKey) {
  FoundKey from;
  if (const LSTATUS status = Find(parent, from); status != platform::ERROR_SUCCESS) return status;
  if (subKey == nullptr) return platform::ERROR_INVALID_PARAMETER;
  KeyNode* target = nullptr;
  if (const LSTATUS status = FindPath(*from.key, subKey, target);
      status != platform::ERROR_SUCCESS) {
    return status;
  }
  // FindPath has read the target, so its real sub-keys are known here, and a key that has some is
  // refused, as the registry does. A root is the key without a parent.
  if (target->Parent() == nullptr || !target->SubKeys().empty()) {
    return platform::ERROR_ACCESS_DENIED;
  }
  held.DeleteKey(*target);
  return platform::ERROR_SUCCESS;
}

// --- The registry functions -------------------------------------------------

LSTATUS RegistryOverlay::RegOpenKeyExW(HKEY parent, LPCWSTR subKey, DWORD, REGSAM access,
                                       HKEY* result) {
  return Guarded([&] {
    if (result == nullptr) return platform::ERROR_INVALID_PARAMETER;
    *result = nullptr;
    FoundKey from;
    if (const LSTATUS status = Find(parent, from); status != platform::ERROR_SUCCESS) return status;
    // A predefined handle opened without a name comes back as it is: it has no place in `handles`,
    // and RegCloseKey accepts it without doing anything.
    if (IsEmpty(subKey) && from.isRoot) {
      *result = parent;
      return platform::ERROR_SUCCESS;
    }
    KeyNode* key = nullptr;
    if (const LSTATUS status = FindPath(*from.key, subKey, key);
        status != platform::ERROR_SUCCESS) {
      return status;
    }
    *result = AddHandle(*key, access);
    return platform::ERROR_SUCCESS;
  });
}

LSTATUS RegistryOverlay::RegCreateKeyExW(HKEY parent, LPCWSTR subKey, DWORD, LPWSTR, DWORD,
                                         REGSAM access, void*, HKEY* result, DWORD* disposition) {
  return Guarded([&] {
    if (result == nullptr) return platform::ERROR_INVALID_PARAMETER;
    *result = nullptr;
    FoundKey from;
    if (const LSTATUS status = Find(parent, from); status != platform::ERROR_SUCCESS) return status;
    if (IsEmpty(subKey) && from.isRoot) {
      *result = parent;
      if (disposition != nullptr) *disposition = platform::REG_OPENED_EXISTING_KEY;
      return platform::ERROR_SUCCESS;
    }
    KeyNode* key = nullptr;
    bool created = false;
    if (const LSTATUS status = CreatePath(from, subKey, key, created);
        status != platform::ERROR_SUCCESS) {
      return status;
    }
    *result = AddHandle(*key, access);
    // `created` is about the path, but fits the last key too: once one name was new, those after
    // it were new.
    if (disposition != nullptr) {
      *disposition = created ? platform::REG_CREATED_NEW_KEY : platform::REG_OPENED_EXISTING_KEY;
    }
    return platform::ERROR_SUCCESS;
  });
}

LSTATUS RegistryOverlay::RegCloseKey(HKEY key) {
  if (key == nullptr) return platform::ERROR_INVALID_HANDLE;
  if (RootIndex(key) >= 0) return platform::ERROR_SUCCESS;
  const auto open = handles.find(reinterpret_cast<std::uintptr_t>(key));
  if (open == handles.end()) return platform::ERROR_INVALID_HANDLE;
  held.ReleaseHandle(*open->second.key);
  handles.erase(open);
  return platform::ERROR_SUCCESS;
}

LSTATUS RegistryOverlay::RegDeleteKeyExW(HKEY key, LPCWSTR subKey, REGSAM view, DWORD reserved) {
  // The view bits are accepted but play no part after this check, as DeleteKey is not given them.
  if (reserved != 0 || (view & ~platform::KEY_VIEW_BITS) != 0) {
    return platform::ERROR_INVALID_PARAMETER;
  }
  return Guarded([&] { return DeleteKey(key, subKey); });
}

LSTATUS RegistryOverlay::RegDeleteKeyW(HKEY key, LPCWSTR subKey) {
  return Guarded([&] { return DeleteKey(key, subKey); });
}

LSTATUS RegistryOverlay::RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, DWORD* nameLength,
                                       DWORD* reserved, LPWSTR keyClass, DWORD* classLength,
                                       platform::FILETIME* lastWriteTime) {
  return Guarded([&] {
    FoundKey found;
    if (const LSTATUS status = Find(key, found); status != platform::ERROR_SUCCESS) return status;
    if ((found.access & platform::KEY_ENUMERATE_SUB_KEYS) == 0) {
      return platform::ERROR_ACCESS_DENIED;
    }
    // The names are known from the parent's read, so listing sub-keys does not fetch what they
    // hold.
    return platform::registry_model::EnumerateSubKey(*found.key, index, name, nameLength, reserved,
                                                     keyClass, classLength, lastWriteTime);
  });
}

LSTATUS RegistryOverlay::RegQueryInfoKeyW(HKEY key, LPWSTR keyClass, DWORD* classLength,
                                          DWORD* reserved, DWORD* subKeys, DWORD* maxSubKeyLength,
                                          DWORD* maxClassLength, DWORD* values,
                                          DWORD* maxValueNameLength, DWORD* maxValueLength,
                                          DWORD* securityDescriptor,
                                          platform::FILETIME* lastWriteTime) {
  return Guarded([&] {
    FoundKey found;
    if (const LSTATUS status = Find(key, found); status != platform::ERROR_SUCCESS) return status;
    if ((found.access & platform::KEY_QUERY_VALUE) == 0) return platform::ERROR_ACCESS_DENIED;
    // Counts and lengths come from `held`, so they include changes made through the overlay.
    return platform::registry_model::QueryKeyInfo(
        *found.key, keyClass, classLength, reserved, subKeys, maxSubKeyLength, maxClassLength,
        values, maxValueNameLength, maxValueLength, securityDescriptor, lastWriteTime);
  });
}

LSTATUS RegistryOverlay::RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD, DWORD type,
                                        const BYTE* data, DWORD size) {
  return Guarded([&] {
    FoundKey found;
    if (const LSTATUS status = Find(key, found); status != platform::ERROR_SUCCESS) return status;
    if ((found.access & platform::KEY_SET_VALUE) == 0) return platform::ERROR_ACCESS_DENIED;
    // Null data is accepted with size 0, which stores an empty value.
    if (NameLength(valueName) > kMaxValueNameUnits || (data == nullptr && size != 0)) {
      return platform::ERROR_INVALID_PARAMETER;
    }
    held.SetValue(*found.key, valueName == nullptr ? u"" : valueName, type, data, size);
    return platform::ERROR_SUCCESS;
  });
}

LSTATUS RegistryOverlay::RegDeleteValueW(HKEY key, LPCWSTR valueName) {
  return Guarded([&] {
    FoundKey found;
    if (const LSTATUS status = Find(key, found); status != platform::ERROR_SUCCESS) return status;
    if ((found.access & platform::KEY_SET_VALUE) == 0) return platform::ERROR_ACCESS_DENIED;
    if (NameLength(valueName) > kMaxValueNameUnits) return platform::ERROR_INVALID_PARAMETER;
    if (!held.DeleteValue(*found.key, valueName == nullptr ? u"" : valueName)) {
      return platform::ERROR_FILE_NOT_FOUND;
    }
    return platform::ERROR_SUCCESS;
  });
}

// Both answer from the value as the overlay holds it, as the stand-in does.
LSTATUS RegistryOverlay::RegQueryValueExW(HKEY key, LPCWSTR valueName, DWORD* reserved, DWORD* type,
                                          BYTE* data, DWORD* size) {
  return Guarded([&] {
    FoundKey found;
    if (const LSTATUS status = Find(key, found); status != platform::ERROR_SUCCESS) return status;
    if ((found.access & platform::KEY_QUERY_VALUE) == 0) return platform::ERROR_ACCESS_DENIED;
    if (reserved != nullptr || (data != nullptr && size == nullptr) ||
        NameLength(valueName) > kMaxValueNameUnits) {
      return platform::ERROR_INVALID_PARAMETER;
    }
    const auto* value = found.key->FindValue(valueName == nullptr ? u"" : valueName);
    if (value == nullptr) return platform::ERROR_FILE_NOT_FOUND;
    // Set before the size is looked at, so that a caller learns the type even when its buffer is
    // too small.
    if (type != nullptr) *type = value->Type();
    // Without a size there is no data pointer either, by the check above: the call just asks
    // whether the value is there and of what type.
    if (size == nullptr) return platform::ERROR_SUCCESS;
    const auto needed = static_cast<DWORD>(value->Data().size());
    // For a value of 10 bytes, a buffer of 4 gets ERROR_MORE_DATA and a null one success; both
    // find 10 in `*size`, enough to allocate and call again.
    if (data != nullptr && *size < needed) {
      *size = needed;
      return platform::ERROR_MORE_DATA;
    }
    if (data != nullptr) std::copy(value->Data().begin(), value->Data().end(), data);
    *size = needed;
    return platform::ERROR_SUCCESS;
  });
}

LSTATUS RegistryOverlay::RegEnumValueW(HKEY key, DWORD index, LPWSTR valueName,
                                       DWORD* valueNameLength, DWORD* reserved, DWORD* type,
                                       BYTE* data, DWORD* size) {
  return Guarded([&] {
    FoundKey found;
    if (const LSTATUS status = Find(key, found); status != platform::ERROR_SUCCESS) return status;
    if ((found.access & platform::KEY_QUERY_VALUE) == 0) return platform::ERROR_ACCESS_DENIED;
    if (valueName == nullptr || valueNameLength == nullptr || reserved != nullptr ||
        (data != nullptr && size == nullptr)) {
      return platform::ERROR_INVALID_PARAMETER;
    }
    const auto& values = found.key->Values();
    if (index >= values.size()) return platform::ERROR_NO_MORE_ITEMS;
    const auto& value = values[index];
    const auto needed = static_cast<DWORD>(value.Data().size());
    const std::u16string_view name = value.Name();
    // The length passed in includes room for the closing NUL: a name of 5 units needs at least 6.
    // No size is reported in this case, so a caller has to grow its buffers by its own measure, as
    // key_tree_copy::ReadValues does.
    if (name.size() >= *valueNameLength) return platform::ERROR_MORE_DATA;
    if (data != nullptr && *size < needed) {
      *size = needed;
      return platform::ERROR_MORE_DATA;
    }
    // Both size checks have passed, so name, type and data are filled together. The length given
    // back leaves out the NUL: 5 for a name of 5 units.
    std::copy(name.begin(), name.end(), valueName);
    valueName[name.size()] = 0;
    *valueNameLength = static_cast<DWORD>(name.size());
    if (type != nullptr) *type = value.Type();
    if (data != nullptr) std::copy(value.Data().begin(), value.Data().end(), data);
    if (size != nullptr) *size = needed;
    return platform::ERROR_SUCCESS;
  });
}
