#include "registry/journal/journal_restore.h"

#include <algorithm>
#include <new>

#include "platform/registry_model/case_folding.h"
#include "registry/journal/journal_format.h"
#include "registry/registry_functions.h"
#include "registry/registry_key.h"

using journal::KeyPlace;
using journal::ValuePlace;
using key_tree_copy::Guarded;
using key_tree_copy::TextOf;
using key_tree_copy::Value;
using platform::DWORD;
using platform::HKEY;
using platform::LSTATUS;

namespace {

// The registry functions seam, for key_tree_copy.h.
struct SeamRegistry {
  static constexpr auto RegOpenKeyExW = &registry_functions::RegOpenKeyExW;
  static constexpr auto RegCreateKeyExW = &registry_functions::RegCreateKeyExW;
  static constexpr auto RegCloseKey = &registry_functions::RegCloseKey;
  static constexpr auto RegEnumKeyExW = &registry_functions::RegEnumKeyExW;
  static constexpr auto RegQueryInfoKeyW = &registry_functions::RegQueryInfoKeyW;
  static constexpr auto RegQueryValueExW = &registry_functions::RegQueryValueExW;
  static constexpr auto RegEnumValueW = &registry_functions::RegEnumValueW;
  static constexpr auto RegSetValueExW = &registry_functions::RegSetValueExW;
};

using Handle = key_tree_copy::Handle<SeamRegistry>;
constexpr platform::REGSAM kReadWrite = key_tree_copy::kReadWrite;

bool Succeeded(LSTATUS status) { return status == platform::ERROR_SUCCESS; }

// The texts of a REG_MULTI_SZ.
std::vector<std::u16string> TextsOf(const Value& value) {
  std::vector<std::u16string> texts;
  std::u16string text;
  for (std::size_t at = 0; at + 1 < value.data.size(); at += 2) {
    const auto unit = static_cast<char16_t>(value.data[at] | (value.data[at + 1] << 8));
    if (unit != 0) {
      text += unit;
    } else if (!text.empty()) {
      texts.push_back(text);
      text.clear();
    }
  }
  return texts;
}

// The parent's path and the last name of a path below a root.
void SplitLast(const std::u16string& path, std::u16string& parent, std::u16string& name) {
  const std::size_t separator = path.rfind(u'\\');
  parent = separator == std::u16string::npos ? u"" : path.substr(0, separator);
  name = separator == std::u16string::npos ? path : path.substr(separator + 1);
}

LSTATUS IsEmptyKey(HKEY key, bool& empty) {
  DWORD subKeys = 0;
  DWORD values = 0;
  const LSTATUS status =
      registry_functions::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, nullptr,
                                           nullptr, &values, nullptr, nullptr, nullptr, nullptr);
  empty = subKeys == 0 && values == 0;
  return status;
}

// Deletes the key at `path` below `root`: with all it holds, or only where it
// holds nothing. A key that is not there is fine.
enum class Deletion { kWhole, kOnlyEmpty };

LSTATUS DeleteKey(HKEY root, const std::u16string& path, Deletion deletion) {
  std::u16string parentPath;
  std::u16string name;
  SplitLast(path, parentPath, name);
  CRegistryKey parent;
  LSTATUS status =
      parent.OpenKey(root, parentPath.empty() ? nullptr : parentPath.c_str(), kReadWrite);
  if (Succeeded(status) && deletion == Deletion::kOnlyEmpty) {
    Handle key;
    status = key.Open(parent.Handle(), name.c_str(), platform::KEY_READ);
    bool empty = false;
    if (Succeeded(status)) status = IsEmptyKey(key.Get(), empty);
    if (Succeeded(status) && !empty) return status;
  }
  if (Succeeded(status)) {
    status = deletion == Deletion::kWhole ? parent.DeleteKeyTree(name.c_str())
                                          : parent.DeleteChildKey(name.c_str());
  }
  return status == platform::ERROR_FILE_NOT_FOUND ? platform::ERROR_SUCCESS : status;
}

}  // namespace

LSTATUS JournalRestore::ReadEntry(HKEY root, Entry& entry) {
  Handle key;
  LSTATUS status = key.Open(root, entry.name.c_str(), platform::KEY_READ);
  bool present = false;
  Value text;
  auto read = [&](platform::LPCWSTR name, bool& found, Value& value) {
    if (Succeeded(status))
      status = key_tree_copy::ReadValue<SeamRegistry>(key.Get(), name, found, value);
  };
  read(journal::kItem, present, text);
  entry.item = TextOf(text);
  read(journal::kKey, present, text);
  if (!present) return platform::ERROR_BADDB;
  entry.keyPath = TextOf(text);
  Value valueName;
  read(journal::kValue, entry.isValue, valueName);
  read(journal::kBefore, entry.hasBefore, entry.before);
  read(journal::kAfter, entry.hasAfter, entry.after);
  read(journal::kWhole, entry.whole, text);
  read(journal::kDeleted, entry.deleted, text);
  entry.keyBefore = entry.hasBefore && TextOf(entry.before) == journal::kPresent;
  entry.keyAfter = entry.hasAfter && TextOf(entry.after) == journal::kPresent;
  entry.before.name = entry.after.name = TextOf(valueName);
  return status;
}

LSTATUS JournalRestore::Load() {
  return Guarded([&] {
    entries.clear();
    keys.clear();
    values.clear();
    createdKeys.clear();
    Handle root;
    LSTATUS status = root.Open(platform::HKEY_LOCAL_MACHINE, journal::kPath, platform::KEY_READ);
    if (!Succeeded(status)) return status;
    bool present = false;
    Value created;
    status =
        key_tree_copy::ReadValue<SeamRegistry>(root.Get(), journal::kCreatedKeys, present, created);
    // A root without the list was made by a run that stopped right there, before
    // any entry: the keys above it go too where they hold nothing.
    createdKeys =
        present ? TextsOf(created) : std::vector<std::u16string>{u"SOFTWARE\\ZUR", u"SOFTWARE"};
    std::vector<std::u16string> names;
    if (Succeeded(status)) status = key_tree_copy::ReadSubKeyNames<SeamRegistry>(root.Get(), names);
    std::vector<std::pair<std::size_t, std::u16string>> numbered;
    for (const std::u16string& name : names) {
      if (const std::size_t number = journal::EntryNumber(name); number != 0) {
        numbered.emplace_back(number, name);
      }
    }
    std::sort(numbered.begin(), numbered.end());
    for (const auto& [number, name] : numbered) {
      if (!Succeeded(status)) break;
      Entry entry;
      entry.name = name;
      status = ReadEntry(root.Get(), entry);
      if (status == platform::ERROR_BADDB) {
        status = platform::ERROR_SUCCESS;  // not an entry: left alone
        continue;
      }
      entries.push_back(std::move(entry));
    }
    // For HoldsOnlyZurregs, and for putting a saved key back.
    for (Entry& entry : entries) {
      if (entry.isValue) {
        values[ValuePlace(entry.keyPath, entry.after.name)] = &entry;
      } else {
        keys[KeyPlace(entry.keyPath)] = &entry;
      }
    }
    return status;
  });
}

// A value that still holds what zurreg left gets its value from before back.
LSTATUS JournalRestore::GiveBackValue(const Entry& entry) {
  std::u16string below;
  const HKEY root = journal::SplitFullPath(entry.keyPath, below);
  if (root == nullptr) return platform::ERROR_BADDB;
  Handle key;
  LSTATUS status = key.Open(root, below.empty() ? nullptr : below.c_str(), kReadWrite);
  if (status == platform::ERROR_FILE_NOT_FOUND) return platform::ERROR_SUCCESS;  // gone since
  bool present = false;
  Value current;
  const platform::LPCWSTR name = entry.after.name.c_str();
  if (Succeeded(status))
    status = key_tree_copy::ReadValue<SeamRegistry>(key.Get(), name, present, current);
  if (!Succeeded(status)) return status;
  const bool asLeft = present == entry.hasAfter && (!present || current == entry.after);
  if (!asLeft) return status;
  if (entry.hasBefore && present && entry.deleted) {
    // Made anew after zurreg deleted it, perhaps spelled otherwise: put back as it was spelled.
    std::vector<Value> values;
    status = key_tree_copy::ReadValues<SeamRegistry>(key.Get(), values);
    for (const Value& stored : values) {
      if (Succeeded(status) && stored.name != name &&
          platform::registry_model::FoldedName(stored.name) ==
              platform::registry_model::FoldedName(entry.before.name)) {
        status = registry_functions::RegDeleteValueW(key.Get(), stored.name.c_str());
      }
    }
    if (!Succeeded(status)) return status;
  }
  if (entry.hasBefore) return key_tree_copy::SetValue<SeamRegistry>(key.Get(), entry.before);
  if (!present) return status;
  return registry_functions::RegDeleteValueW(key.Get(), name);
}

// A key that zurreg created goes where it is empty (whole, where zurreg created
// it in a key of its own); a key that zurreg deleted comes back with what it
// held. One that zurreg deleted and made anew is put back as it was, spelled as
// it was, where it holds nothing but zurreg's (a whole one is zurreg's as it
// stands), and otherwise gets back what it lacks of it. A key that another
// program made or deleted since stays.
LSTATUS JournalRestore::GiveBackKey(const Entry& entry) {
  std::u16string below;
  const HKEY root = journal::SplitFullPath(entry.keyPath, below);
  if (root == nullptr || below.empty()) return platform::ERROR_BADDB;
  Handle key;
  LSTATUS status = key.Open(root, below.c_str(), kReadWrite);
  const bool present = Succeeded(status);
  if (!present && status != platform::ERROR_FILE_NOT_FOUND) return status;
  if (present != entry.keyAfter) return platform::ERROR_SUCCESS;
  if (!entry.keyBefore) {
    key.Close();
    if (!present) return platform::ERROR_SUCCESS;
    return DeleteKey(root, below, entry.whole ? Deletion::kWhole : Deletion::kOnlyEmpty);
  }
  bool onlyZurregs = false;
  std::vector<Entry*> left;
  status = present ? HoldsOnlyZurregs(key.Get(), entry.keyPath, onlyZurregs, left)
                   : platform::ERROR_SUCCESS;
  key.Close();
  if (!Succeeded(status)) return status;
  if (present && (entry.whole || onlyZurregs)) {
    // What it holds goes with it. The records of the places in it, some older
    // than this one (a key tree is deleted from the bottom up), then tell of
    // places that zurreg left absent, and give back what was there before.
    for (Entry* place : left) {
      if (Succeeded(status)) status = RecordGone(*place);
    }
    if (Succeeded(status)) status = DeleteKey(root, below, Deletion::kWhole);
    if (!Succeeded(status)) return status;
  }
  Handle saved;
  const std::u16string savedPath =
      std::u16string(journal::kPath) + u"\\" + entry.name + u"\\" + journal::kSavedKey;
  status = saved.Open(platform::HKEY_LOCAL_MACHINE, savedPath.c_str(), platform::KEY_READ);
  if (Succeeded(status)) status = key.Create(root, below.c_str(), kReadWrite);
  // A value of the saved key that has a record of its own gets what zurreg left
  // there (or stays out where zurreg deleted it): its record gives it back next.
  const auto asLeft = [this](const std::u16string& path, Value& value) {
    const auto recorded = values.find(ValuePlace(path, value.name));
    if (recorded == values.end()) return true;
    if (!recorded->second->hasAfter) return false;
    value.type = recorded->second->after.type;
    value.data = recorded->second->after.data;
    return true;
  };
  if (Succeeded(status)) {
    status = key_tree_copy::AddMissing<SeamRegistry>(saved.Get(), key.Get(), entry.keyPath, asLeft);
  }
  return status;
}

// Whether every value and sub-key of the key at `keyPath` is zurreg's as the
// journal records it: a value that zurreg left as it is, a key that zurreg
// made, or one that zurreg deleted and made anew that is whole or holds only
// zurreg's in turn. `left` gets the records of all such places in it.
LSTATUS JournalRestore::HoldsOnlyZurregs(HKEY key, const std::u16string& keyPath, bool& only,
                                         std::vector<Entry*>& left) {
  only = true;
  std::vector<Value> stored;
  std::vector<std::u16string> names;
  LSTATUS status = key_tree_copy::ReadValues<SeamRegistry>(key, stored);
  if (Succeeded(status)) status = key_tree_copy::ReadSubKeyNames<SeamRegistry>(key, names);
  if (!Succeeded(status)) {
    only = false;
    return status;
  }
  for (const Value& value : stored) {
    const auto found = values.find(ValuePlace(keyPath, value.name));
    const bool asLeft = found != values.end() && found->second->hasAfter &&
                        found->second->after.type == value.type &&
                        found->second->after.data == value.data;
    if (asLeft) left.push_back(found->second);
    only = only && asLeft;
  }
  for (const std::u16string& name : names) {
    const std::u16string path = keyPath + u"\\" + name;
    const auto found = keys.find(KeyPlace(path));
    bool zurregs = found != keys.end() && found->second->keyAfter;
    if (zurregs && found->second->keyBefore && !found->second->whole) {
      Handle subKey;
      status = subKey.Open(key, name.c_str(), platform::KEY_READ);
      if (Succeeded(status)) status = HoldsOnlyZurregs(subKey.Get(), path, zurregs, left);
      if (!Succeeded(status)) {
        only = false;
        return status;
      }
    }
    if (zurregs) left.push_back(found->second);
    only = only && zurregs;
  }
  return status;
}

// The entry tells from now on that zurreg left its place absent.
LSTATUS JournalRestore::RecordGone(Entry& entry) {
  Handle key;
  const std::u16string path = std::u16string(journal::kPath) + u"\\" + entry.name;
  LSTATUS status = key.Open(platform::HKEY_LOCAL_MACHINE, path.c_str(), kReadWrite);
  if (Succeeded(status) && entry.isValue) {
    status = registry_functions::RegDeleteValueW(key.Get(), journal::kAfter);
    if (status == platform::ERROR_FILE_NOT_FOUND) status = platform::ERROR_SUCCESS;
  } else if (Succeeded(status)) {
    status = key_tree_copy::SetValue<SeamRegistry>(
        key.Get(), key_tree_copy::TextValue(journal::kAfter, journal::kAbsent));
  }
  if (!Succeeded(status)) return status;
  entry.hasAfter = false;
  entry.keyAfter = false;
  return status;
}

LSTATUS JournalRestore::RemoveEntry(const Entry& entry) {
  CRegistryKey root;
  LSTATUS status = root.OpenKey(platform::HKEY_LOCAL_MACHINE, journal::kPath, kReadWrite);
  if (Succeeded(status)) status = root.DeleteKeyTree(entry.name.c_str());
  return status == platform::ERROR_FILE_NOT_FOUND ? platform::ERROR_SUCCESS : status;
}

// The journal's root, then the keys above it that it created, where empty.
LSTATUS JournalRestore::RemoveJournal() {
  LSTATUS status = DeleteKey(platform::HKEY_LOCAL_MACHINE, journal::kPath, Deletion::kWhole);
  for (const std::u16string& created : createdKeys) {
    if (Succeeded(status)) {
      status = DeleteKey(platform::HKEY_LOCAL_MACHINE, created, Deletion::kOnlyEmpty);
    }
  }
  return status;
}

platform::HRESULT JournalRestore::GiveBack(std::u16string_view item) {
  const LSTATUS status = Guarded([&] {
    for (auto entry = entries.end(); entry != entries.begin();) {
      --entry;
      if (entry->item != item) continue;
      LSTATUS given = entry->isValue ? GiveBackValue(*entry) : GiveBackKey(*entry);
      if (Succeeded(given)) given = RemoveEntry(*entry);
      if (!Succeeded(given)) return given;
      std::erase_if(keys, [&](const auto& place) { return place.second == &*entry; });
      std::erase_if(values, [&](const auto& place) { return place.second == &*entry; });
      entry = entries.erase(entry);
    }
    if (!entries.empty() || removed) return platform::ERROR_SUCCESS;
    const LSTATUS status = RemoveJournal();
    removed = Succeeded(status);
    return status;
  });
  return Succeeded(status) ? platform::S_OK : platform::HRESULT_FROM_WIN32(status);
}
