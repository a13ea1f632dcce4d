/*
 * Keeps a record, in the registry itself, of keys created or deleted and values set or removed:
 * one numbered sub-key of the journal's root for each place. The Record methods first call Load,
 * which fills `entries` and `lastNumber` from the journal as it stands, and then look the place
 * up. A known place has its entry reopened; a new one gets an entry from BeginEntry, together with
 * its state before the change. So an entry keeps the oldest before state beside the latest after
 * state, which is written last.
 */
#include "registry/journal_writer.h"

#include <new>
#include <vector>

#include "platform/registry_model/case_folding.h"
#include "registry/journal_format.h"

using platform::BYTE;
using platform::DWORD;
using platform::LSTATUS;
using Handle = key_tree_copy::Handle<PlatformRegistry>;
using journal::KeyPlace;
using journal::ValuePlace;
using key_tree_copy::Guarded;
using key_tree_copy::TextOf;
using key_tree_copy::Value;

namespace {

constexpr platform::REGSAM kReadWrite = key_tree_copy::kReadWrite;

LSTATUS SetText(platform::HKEY key, platform::LPCWSTR name, std::u16string_view text) {
  return key_tree_copy::SetValue<PlatformRegistry>(key, key_tree_copy::TextValue(name, text));
}

// A null `value` stands for one that is not there and is shown by having none of that name, so
// finding nothing to delete is success. Otherwise type and data are kept and the name is replaced
// by the journal's own.
LSTATUS SetCopy(platform::HKEY key, platform::LPCWSTR name, const Value* value) {
  if (value == nullptr) {
    const LSTATUS status = platform::RegDeleteValueW(key, name);
    return status == platform::ERROR_FILE_NOT_FOUND ? platform::ERROR_SUCCESS : status;
  }
  Value copy = *value;
  copy.name = name;
  return key_tree_copy::SetValue<PlatformRegistry>(key, copy);
}

// Compares bytes, low byte first, and counts the closing NUL: a text of three units needs exactly
// 8 bytes. The size check keeps the loop within the data.
bool IsText(const Value& value, platform::LPCWSTR text) {
  std::u16string_view expected(text);
  if (value.type != platform::REG_SZ || value.data.size() != (expected.size() + 1) * 2) {
    return false;
  }
  for (std::size_t at = 0; at < expected.size(); ++at) {
    if ((value.data[2 * at] | (value.data[2 * at + 1] << 8)) != expected[at]) return false;
  }
  return true;
}

LSTATUS SetFlag(platform::HKEY entry, platform::LPCWSTR name) {
  const BYTE one[4] = {1, 0, 0, 0};
  return key_tree_copy::SetValue<PlatformRegistry>(
      entry, Value{name, platform::REG_DWORD, {one, one + 4}});
}

}  // namespace

LSTATUS JournalWriter::OpenRoot(Handle& root) {
  return root.Open(platform::HKEY_LOCAL_MACHINE, journal::kPath, kReadWrite);
}

// The keys above the root that are not there yet are named in it, deepest
// first, so that they go with the journal; the list is written even where it is
// empty, so that a root without it tells of a run stopped as it made the root.
LSTATUS JournalWriter::OpenOrCreateRoot(Handle& root) {
  LSTATUS status = OpenRoot(root);
  if (status != platform::ERROR_FILE_NOT_FOUND) return status;
  std::u16string createdKeys;
  // This look must come before Create, which makes missing parents too and would hide which were
  // absent. It can stop at the first key found, as a key that exists has its parents.
  for (const platform::LPCWSTR above : {u"SOFTWARE\\ZUR", u"SOFTWARE"}) {
    Handle probe;
    status = probe.Open(platform::HKEY_LOCAL_MACHINE, above, platform::KEY_READ);
    if (status == platform::ERROR_SUCCESS) break;
    if (status != platform::ERROR_FILE_NOT_FOUND) return status;
    createdKeys += above;
    createdKeys += u'\0';
  }
  status = root.Create(platform::HKEY_LOCAL_MACHINE, journal::kPath, kReadWrite);
  if (status != platform::ERROR_SUCCESS) return status;
  // Each string ends with a NUL and the list with one more: with both keys missing, 13 + 9 + 1 =
  // 23 units, or 46 bytes. An empty list becomes two NULs.
  if (createdKeys.empty()) createdKeys += u'\0';
  createdKeys += u'\0';
  const auto* bytes = reinterpret_cast<const BYTE*>(createdKeys.data());
  return key_tree_copy::SetValue<PlatformRegistry>(
      root.Get(), Value{journal::kCreatedKeys, platform::REG_MULTI_SZ,
                        std::vector<BYTE>(bytes, bytes + createdKeys.size() * 2)});
}

LSTATUS JournalWriter::Load() {
  if (loaded) return platform::ERROR_SUCCESS;
  Handle root;
  LSTATUS status = root.Open(platform::HKEY_LOCAL_MACHINE, journal::kPath, platform::KEY_READ);
  if (status == platform::ERROR_FILE_NOT_FOUND) {
    loaded = true;
    return platform::ERROR_SUCCESS;
  }
  std::vector<std::u16string> names;
  if (status == platform::ERROR_SUCCESS) {
    status = key_tree_copy::ReadSubKeyNames<PlatformRegistry>(root.Get(), names);
  }
  for (const std::u16string& name : names) {
    if (status != platform::ERROR_SUCCESS) break;
    const std::size_t number = journal::EntryNumber(name);
    if (number == 0) continue;
    // Counted before the entry is looked into, so that the number of an entry without a key text
    // is not given out again. With 1, 2 and 4 there, the next is 5.
    if (number > lastNumber) lastNumber = number;
    Handle entry;
    status = entry.Open(root.Get(), name.c_str(), platform::KEY_READ);
    if (status != platform::ERROR_SUCCESS) break;
    bool hasKey = false;
    bool hasValue = false;
    bool hasAfter = false;
    Value key;
    Value valueName;
    Value after;
    status = key_tree_copy::ReadValue<PlatformRegistry>(entry.Get(), journal::kKey, hasKey, key);
    if (status == platform::ERROR_SUCCESS) {
      status = key_tree_copy::ReadValue<PlatformRegistry>(entry.Get(), journal::kValue, hasValue,
                                                          valueName);
    }
    if (status == platform::ERROR_SUCCESS) {
      status =
          key_tree_copy::ReadValue<PlatformRegistry>(entry.Get(), journal::kAfter, hasAfter, after);
    }
    if (status != platform::ERROR_SUCCESS || !hasKey) continue;
    const std::u16string place =
        hasValue ? ValuePlace(TextOf(key), TextOf(valueName)) : KeyPlace(TextOf(key));
    // A value's after state is a copy of its data, which could happen to be this same text, so the
    // flag is set for key entries alone.
    entries[place] = Entry{name, !hasValue && hasAfter && IsText(after, journal::kPresent)};
  }
  if (status == platform::ERROR_SUCCESS) loaded = true;
  return status;
}

// Goes by the latest record for the key. A journal that cannot be read gives false, the same as a
// key without an entry.
bool JournalWriter::IsZurregsKey(std::u16string_view keyPath) {
  if (Load() != platform::ERROR_SUCCESS) return false;
  const auto found = entries.find(KeyPlace(keyPath));
  return found != entries.end() && found->second.keyPresentAfter;
}

// Needs a Load that succeeded, since `lastNumber` must cover the entries already there. `entry` is
// left open for the caller to add the before and after states.
LSTATUS JournalWriter::BeginEntry(std::u16string_view keyPath, std::u16string_view placeName,
                                  Handle& entry) {
  Handle root;
  LSTATUS status = OpenOrCreateRoot(root);
  if (status != platform::ERROR_SUCCESS) return status;
  const std::u16string name = journal::EntryName(lastNumber + 1);
  status = entry.Create(root.Get(), name.c_str(), kReadWrite);
  if (status != platform::ERROR_SUCCESS) return status;
  ++lastNumber;
  entries[std::u16string(placeName)] = Entry{name, false};
  status = SetText(entry.Get(), journal::kItem, item);
  if (status == platform::ERROR_SUCCESS) status = SetText(entry.Get(), journal::kKey, keyPath);
  return status;
}

// A known entry implies a root, so a missing one is an error here and is not created. `entry`
// stays usable after `root` closes.
LSTATUS JournalWriter::OpenEntry(const Entry& found, Handle& entry) {
  Handle root;
  const LSTATUS status = OpenRoot(root);
  if (status != platform::ERROR_SUCCESS) return status;
  return entry.Open(root.Get(), found.name.c_str(), kReadWrite);
}

// For a key that was deleted and is now made again, the entry keeps its before state and saved
// copy while the after state turns to present.
LSTATUS JournalWriter::RecordCreatedKey(std::u16string_view keyPath, bool whole) {
  return Guarded([&] {
    if (LSTATUS status = Load(); status != platform::ERROR_SUCCESS) return status;
    const std::u16string place = KeyPlace(keyPath);
    Handle entry;
    LSTATUS status = platform::ERROR_SUCCESS;
    if (const auto found = entries.find(place); found != entries.end()) {
      if (found->second.keyPresentAfter) return status;
      status = OpenEntry(found->second, entry);
      if (status == platform::ERROR_SUCCESS && whole)
        status = SetFlag(entry.Get(), journal::kWhole);
    } else {
      status = BeginEntry(keyPath, place, entry);
      if (status == platform::ERROR_SUCCESS) {
        status = SetText(entry.Get(), journal::kBefore, journal::kAbsent);
      }
      if (status == platform::ERROR_SUCCESS && whole)
        status = SetFlag(entry.Get(), journal::kWhole);
    }
    if (status == platform::ERROR_SUCCESS) {
      status = SetText(entry.Get(), journal::kAfter, journal::kPresent);
    }
    // Changed after the write has succeeded, so that the flag does not run ahead of the journal.
    if (status == platform::ERROR_SUCCESS) entries[place].keyPresentAfter = true;
    return status;
  });
}

// Must run while the key still exists, since a new entry copies its tree through `key`. With an
// entry already there no copy is taken, as the earlier state was settled when that entry was made.
LSTATUS JournalWriter::RecordDeletedKey(std::u16string_view keyPath, platform::HKEY key) {
  return Guarded([&] {
    if (LSTATUS status = Load(); status != platform::ERROR_SUCCESS) return status;
    const std::u16string place = KeyPlace(keyPath);
    Handle entry;
    LSTATUS status = platform::ERROR_SUCCESS;
    if (const auto found = entries.find(place); found != entries.end()) {
      status = OpenEntry(found->second, entry);
    } else {
      status = BeginEntry(keyPath, place, entry);
      if (status == platform::ERROR_SUCCESS) {
        status = SetText(entry.Get(), journal::kBefore, journal::kPresent);
      }
      Handle saved;
      if (status == platform::ERROR_SUCCESS) {
        status = saved.Create(entry.Get(), journal::kSavedKey, kReadWrite);
      }
      if (status == platform::ERROR_SUCCESS) {
        status = key_tree_copy::AddMissing<PlatformRegistry>(key, saved.Get());
      }
    }
    if (status == platform::ERROR_SUCCESS) {
      status = SetText(entry.Get(), journal::kAfter, journal::kAbsent);
    }
    if (status == platform::ERROR_SUCCESS) entries[place].keyPresentAfter = false;
    return status;
  });
}

// `before` is used for the first change alone: a value that goes from 1 to 2 and then to 3 has an
// entry with before 1 and after 3. A null pointer means that the value is not there.
LSTATUS JournalWriter::RecordValue(std::u16string_view keyPath, std::u16string_view valueName,
                                   const Value* before, const Value* after) {
  return Guarded([&] {
    if (LSTATUS status = Load(); status != platform::ERROR_SUCCESS) return status;
    const std::u16string place = ValuePlace(keyPath, valueName);
    Handle entry;
    LSTATUS status = platform::ERROR_SUCCESS;
    if (const auto found = entries.find(place); found != entries.end()) {
      status = OpenEntry(found->second, entry);
    } else {
      status = BeginEntry(keyPath, place, entry);
      if (status == platform::ERROR_SUCCESS)
        status = SetText(entry.Get(), journal::kValue, valueName);
      if (status == platform::ERROR_SUCCESS)
        status = SetCopy(entry.Get(), journal::kBefore, before);
    }
    // Without an after value the entry would look like one stopped before that was written; the
    // flag, set first, tells the two apart.
    if (status == platform::ERROR_SUCCESS && after == nullptr)
      status = SetFlag(entry.Get(), journal::kDeleted);
    if (status == platform::ERROR_SUCCESS) status = SetCopy(entry.Get(), journal::kAfter, after);
    return status;
  });
}
