// The registry functions of registry/registry_functions.h as the platform's
// own, with a journal of every change (registry/journal_writer.h), for zurreg:
// before a call creates a key, deletes one or sets or deletes a value, the
// place's state is read and recorded.
//
// Keys that zurreg made need fewer records: a key that zurreg created (or put
// back after deleting it) has its values and sub-keys recorded, so that
// zurunreg can tell them from another program's; a key that zurreg created in
// such a key is zurreg's whole, and nothing in it is recorded. So handles carry
// a depth: 0 for a key that is not zurreg's, 1 for one of zurreg's below a key
// that is not, 2 for one of zurreg's in a key of zurreg's. Handles below those
// are not tracked at all, which keeps a script of a million new keys cheap.
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/registry_model/key_tree.h"
#include "platform/registry_model/read_through.h"
#include "registry/journal/journal_format.h"
#include "registry/journal/journal_writer.h"
#include "registry/registry_functions.h"

namespace registry_functions {
namespace {

using key_tree_copy::Guarded;
using key_tree_copy::Value;

struct TrackedKey {
  std::u16string path;  // from the root's full name on
  unsigned depth = 0;
};

// The run's journal and tracked handles. Objects of the file rather than of a
// function: the 1,000,000-key job asks for them some ten million times, and a
// function's static checks its guard each time. Nothing uses them before main.
JournalWriter journalOfTheRun;
JournalWriter& Journal() { return journalOfTheRun; }

// A handful at a time: the key block walk holds a handle per level of the key
// it is in, and only the levels down to depth 2 are tracked.
std::vector<std::pair<HKEY, TrackedKey>> trackedKeys;
std::vector<std::pair<HKEY, TrackedKey>>& TrackedKeys() { return trackedKeys; }

// A predefined key: the one range of handle values that names no open key.
bool IsPredefined(HKEY key) {
  const auto first = reinterpret_cast<std::uintptr_t>(platform::HKEY_CLASSES_ROOT);
  return reinterpret_cast<std::uintptr_t>(key) - first < 7;
}

// A plain loop: the few tracked keys are most often all passed, and a loop
// unrolled for many costs more than it saves.
std::vector<std::pair<HKEY, TrackedKey>>::iterator FindHandle(HKEY key) {
  auto& keys = TrackedKeys();
  auto tracked = keys.begin();
  while (tracked != keys.end() && tracked->first != key) ++tracked;
  return tracked;
}

// Whether what is created or changed through the handle is covered, and so
// needs no record: a handle that is not tracked, or one of a key that zurreg
// created in a key of its own. Nearly every call of a script's new keys stops
// here, so each function asks it first and leaves the records to a function
// of their own.
bool IsCovered(HKEY key) {
  if (!Journal().IsRecording()) return true;
  if (const auto tracked = FindHandle(key); tracked != TrackedKeys().end()) {
    return tracked->second.depth > 1;
  }
  return !IsPredefined(key);
}

// The key behind a handle that is not covered, where its changes are recorded
// (depth 0 or 1) or where what is created in it is recorded (up to 1).
TrackedKey TrackedOf(HKEY key) {
  if (const auto tracked = FindHandle(key); tracked != TrackedKeys().end()) return tracked->second;
  return TrackedKey{std::u16string(journal::RootName(key)), 0};
}

std::vector<std::u16string> PathNames(LPCWSTR subKey) {
  std::vector<std::u16string> names;
  if (subKey == nullptr) return names;
  std::u16string name;
  for (LPCWSTR at = subKey;; ++at) {
    if (*at == u'\\' || *at == 0) {
      if (!name.empty()) names.push_back(name);
      name.clear();
      if (*at == 0) break;
    } else {
      name += *at;
    }
  }
  return names;
}

unsigned ChildDepth(unsigned parentDepth, bool zurregs) {
  if (!zurregs) return 0;
  return parentDepth == 0 ? 1 : parentDepth + 1;
}

// Tracks a handle opened at `names` below `parent`, the first `created` of
// them made by zurreg just now counted from `firstCreated`.
void Track(HKEY opened, TrackedKey key, const std::vector<std::u16string>& names,
           std::size_t firstCreated) {
  for (std::size_t at = 0; at < names.size(); ++at) {
    key.path += u'\\';
    key.path += names[at];
    key.depth = ChildDepth(key.depth, at >= firstCreated || Journal().IsZurregsKey(key.path));
    if (key.depth > 2) return;
  }
  if (const auto tracked = FindHandle(opened); tracked != TrackedKeys().end()) {
    tracked->second = std::move(key);
  } else {
    TrackedKeys().emplace_back(opened, std::move(key));
  }
}

// The key at `keyPath` (a full path) as it stands, its values and the names of
// its sub-keys, read into a key of `tree`; null where it is not there.
platform::registry_model::KeyNode* ReadKey(const std::u16string& keyPath,
                                           platform::registry_model::KeyTree& tree,
                                           LSTATUS& status) {
  std::u16string below;
  const HKEY root = journal::SplitFullPath(keyPath, below);
  if (root == nullptr) {
    status = platform::ERROR_FILE_NOT_FOUND;
    return nullptr;
  }
  platform::registry_model::KeyNode& key = tree.Root(0);
  status = platform::registry_model::ReadPlatformKey(root, below, tree, key);
  return status == platform::ERROR_SUCCESS ? &key : nullptr;
}

// The values of the key last asked about, as they were then, for the registry's
// spelling of their names: one read of a key's values however many of them
// zurreg changes.
struct ValueSpellings {
  std::u16string keyPath;
  platform::registry_model::KeyTree tree;
  const platform::registry_model::KeyNode* key = nullptr;
};

ValueSpellings& Spellings() {
  static ValueSpellings spellings;
  return spellings;
}

void ForgetSpellings() {
  ValueSpellings& spellings = Spellings();
  spellings.keyPath.clear();
  spellings.key = nullptr;
  spellings.tree.Clear();
}

// The value as the key holds it now, named as the registry spells it, so that a
// value put back is spelled as it was.
LSTATUS ReadCurrentValue(const std::u16string& keyPath, LPCWSTR name, bool& present, Value& value) {
  const std::u16string_view valueName = name == nullptr ? u"" : name;
  std::u16string below;
  const HKEY root = journal::SplitFullPath(keyPath, below);
  if (root == nullptr) return platform::ERROR_FILE_NOT_FOUND;
  platform::registry_model::KeyTree tree;
  LSTATUS status =
      platform::registry_model::ReadPlatformValue(root, below, valueName, tree, tree.Root(0));
  const std::optional<platform::registry_model::StoredValue> stored =
      tree.Root(0).FindValue(valueName);
  present = stored.has_value();
  if (status != platform::ERROR_SUCCESS || !present) return status;
  value = Value{std::u16string(valueName), stored->Type(),
                std::vector<BYTE>(stored->Data().begin(), stored->Data().end())};
  ValueSpellings& spellings = Spellings();
  if (spellings.keyPath != keyPath) {
    ForgetSpellings();
    spellings.key = ReadKey(keyPath, spellings.tree, status);
    if (status != platform::ERROR_SUCCESS) {
      ForgetSpellings();
      return status;
    }
    spellings.keyPath = keyPath;
  }
  if (const auto spelled = spellings.key->FindValue(valueName)) {
    value.name = spelled->Name();
  }
  return status;
}

// The system's RegDeleteKeyExW, as GetProcAddress found it.
platform::RegDeleteKeyExWFunction& SystemDeleteKeyEx() {
  static platform::RegDeleteKeyExWFunction found = nullptr;
  return found;
}

// Saves the key that the call is about to delete, with everything in it, named
// as the registry spells it, so that a key put back is spelled as it was.
LSTATUS RecordDeletion(HKEY key, LPCWSTR subKey) {
  if (IsCovered(key)) return platform::ERROR_SUCCESS;
  return Guarded([&] {
    const TrackedKey parent = TrackedOf(key);
    const std::vector<std::u16string> names = PathNames(subKey);
    if (names.empty()) return platform::ERROR_SUCCESS;  // no key: the call fails anyway
    std::u16string path = parent.path;
    for (std::size_t at = 0; at + 1 < names.size(); ++at) path += u'\\' + names[at];
    platform::registry_model::KeyTree tree;
    LSTATUS status = platform::ERROR_SUCCESS;
    platform::registry_model::KeyNode* above = ReadKey(path, tree, status);
    platform::registry_model::KeyNode* doomed =
        above != nullptr ? above->FindSubKey(names.back()) : nullptr;
    if (doomed == nullptr) {
      // Not there: the call fails anyway.
      return status == platform::ERROR_FILE_NOT_FOUND ? platform::ERROR_SUCCESS : status;
    }
    std::u16string below;
    const HKEY root = journal::SplitFullPath(path, below);
    path += u'\\';
    path += doomed->Name();
    if (!below.empty()) below += u'\\';
    below += doomed->Name();
    status = platform::registry_model::ReadPlatformSubTree(root, below, tree, *doomed);
    if (status == platform::ERROR_FILE_NOT_FOUND) return platform::ERROR_SUCCESS;
    if (status != platform::ERROR_SUCCESS) return status;
    return Journal().RecordDeletedKey(path, *doomed);
  });
}

LSTATUS ZURREG_SYSTEM_CALL DeleteKeyWithView(HKEY key, LPCWSTR subKey, REGSAM view,
                                             DWORD reserved) {
  if (const LSTATUS status = RecordDeletion(key, subKey); status != platform::ERROR_SUCCESS) {
    return status;
  }
  return SystemDeleteKeyEx()(key, subKey, view, reserved);
}

// The rest of RegOpenKeyExW for a parent that is not covered: the key opened
// is tracked.
[[gnu::noinline]] LSTATUS TrackOpened(HKEY parent, LPCWSTR subKey, HKEY* result) {
  try {
    const std::vector<std::u16string> names = PathNames(subKey);
    Track(*result, TrackedOf(parent), names, names.size());
  } catch (const std::bad_alloc&) {
    platform::RegCloseKey(*result);
    *result = nullptr;
    return platform::ERROR_OUTOFMEMORY;
  }
  return platform::ERROR_SUCCESS;
}

// RegCreateKeyExW below a parent that is not covered: the key that the call
// creates is recorded first, and the key opened is tracked.
[[gnu::noinline]] LSTATUS CreateRecorded(HKEY parent, LPCWSTR subKey, DWORD reserved,
                                         LPWSTR keyClass, DWORD options, REGSAM access,
                                         void* securityAttributes, HKEY* result,
                                         DWORD* disposition) {
  TrackedKey key;
  std::vector<std::u16string> names;
  std::size_t firstCreated = 0;
  const LSTATUS recorded = Guarded([&] {
    key = TrackedOf(parent);
    // The first name along the path that is not there is the key this call creates.
    names = PathNames(subKey);
    std::u16string below;
    TrackedKey along = key;
    for (firstCreated = 0; firstCreated < names.size(); ++firstCreated) {
      if (!below.empty()) below += u'\\';
      below += names[firstCreated];
      HKEY probe = nullptr;
      const LSTATUS status =
          platform::RegOpenKeyExW(parent, below.c_str(), 0, platform::KEY_READ, &probe);
      if (status == platform::ERROR_FILE_NOT_FOUND) {
        const bool whole = along.depth >= 1 || firstCreated + 1 < names.size();
        return Journal().RecordCreatedKey(along.path + u'\\' + names[firstCreated], whole);
      }
      if (status != platform::ERROR_SUCCESS) return platform::ERROR_SUCCESS;  // the call says why
      platform::RegCloseKey(probe);
      along.path += u'\\' + names[firstCreated];
      along.depth = ChildDepth(along.depth, Journal().IsZurregsKey(along.path));
    }
    return platform::ERROR_SUCCESS;
  });
  if (recorded != platform::ERROR_SUCCESS) return recorded;
  const LSTATUS status = platform::RegCreateKeyExW(parent, subKey, reserved, keyClass, options,
                                                   access, securityAttributes, result, disposition);
  if (status != platform::ERROR_SUCCESS) return status;
  try {
    Track(*result, std::move(key), names, firstCreated);
  } catch (const std::bad_alloc&) {
    platform::RegCloseKey(*result);
    *result = nullptr;
    return platform::ERROR_OUTOFMEMORY;
  }
  return status;
}

// Records the value that a call through a handle that is not covered is about to set.
[[gnu::noinline]] LSTATUS RecordValueSet(HKEY key, LPCWSTR valueName, DWORD type, const BYTE* data,
                                         DWORD size) {
  return Guarded([&] {
    const TrackedKey tracked = TrackedOf(key);
    bool present = false;
    Value before;
    const LSTATUS status = ReadCurrentValue(tracked.path, valueName, present, before);
    if (status != platform::ERROR_SUCCESS) return platform::ERROR_SUCCESS;  // the call says why
    const Value after{valueName == nullptr ? u"" : valueName, type,
                      std::vector<BYTE>(data, data == nullptr ? data : data + size)};
    return Journal().RecordValue(tracked.path, present ? before.name : after.name,
                                 present ? &before : nullptr, &after);
  });
}

// Records the value that a call through a handle that is not covered is about to delete.
[[gnu::noinline]] LSTATUS RecordValueDeletion(HKEY key, LPCWSTR valueName) {
  return Guarded([&] {
    const TrackedKey tracked = TrackedOf(key);
    bool present = false;
    Value before;
    const LSTATUS status = ReadCurrentValue(tracked.path, valueName, present, before);
    if (status != platform::ERROR_SUCCESS || !present) return platform::ERROR_SUCCESS;
    return Journal().RecordValue(tracked.path, before.name, &before, nullptr);
  });
}

}  // namespace

void BeginJournalItem(LPCWSTR label) {
  if (label != nullptr) {
    Journal().SetItem(label);
    return;
  }
  Journal() = JournalWriter();
  std::vector<std::pair<HKEY, TrackedKey>>().swap(TrackedKeys());
  ForgetSpellings();
}

LSTATUS RegOpenKeyExW(HKEY parent, LPCWSTR subKey, DWORD options, REGSAM access, HKEY* result) {
  const LSTATUS status = platform::RegOpenKeyExW(parent, subKey, options, access, result);
  if (status != platform::ERROR_SUCCESS || IsCovered(parent)) return status;
  return TrackOpened(parent, subKey, result);
}

LSTATUS RegCreateKeyExW(HKEY parent, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options,
                        REGSAM access, void* securityAttributes, HKEY* result, DWORD* disposition) {
  if (IsCovered(parent)) {
    return platform::RegCreateKeyExW(parent, subKey, reserved, keyClass, options, access,
                                     securityAttributes, result, disposition);
  }
  return CreateRecorded(parent, subKey, reserved, keyClass, options, access, securityAttributes,
                        result, disposition);
}

LSTATUS RegCloseKey(HKEY key) {
  if (const auto tracked = FindHandle(key); tracked != TrackedKeys().end()) {
    TrackedKeys().erase(tracked);
  }
  return platform::RegCloseKey(key);
}

LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey) {
  if (const LSTATUS status = RecordDeletion(key, subKey); status != platform::ERROR_SUCCESS) {
    return status;
  }
  return platform::RegDeleteKeyW(key, subKey);
}

LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                       DWORD size) {
  if (!IsCovered(key)) {
    const LSTATUS recorded = RecordValueSet(key, valueName, type, data, size);
    if (recorded != platform::ERROR_SUCCESS) return recorded;
  }
  return platform::RegSetValueExW(key, valueName, reserved, type, data, size);
}

LSTATUS RegDeleteValueW(HKEY key, LPCWSTR valueName) {
  if (!IsCovered(key)) {
    const LSTATUS recorded = RecordValueDeletion(key, valueName);
    if (recorded != platform::ERROR_SUCCESS) return recorded;
  }
  return platform::RegDeleteValueW(key, valueName);
}

// Where the system has RegDeleteKeyExW, a journaled one takes its place.
FARPROC GetProcAddress(HMODULE module, const char* procName) {
  const FARPROC found = platform::GetProcAddress(module, procName);
  if (found == nullptr || procName == nullptr || std::string_view(procName) != "RegDeleteKeyExW") {
    return found;
  }
  SystemDeleteKeyEx() = reinterpret_cast<platform::RegDeleteKeyExWFunction>(found);
  return reinterpret_cast<FARPROC>(&DeleteKeyWithView);
}

}  // namespace registry_functions
