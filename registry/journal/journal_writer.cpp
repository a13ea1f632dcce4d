/*
 * Keeps the registry's earlier state in numbered entries below the journal's root key, so that
 * JournalRestore can give it back. Load reads the entries already stored into a map from place to
 * entry, once it has succeeded not again. The Record methods look their place up there and either
 * reopen its entry or start one through BeginEntry; what was there before is written only on that
 * second path. What the change leaves is written last in both cases. The map and the last number
 * mirror the stored journal and have to move with it.
 */
#include "registry/journal/journal_writer.h"

#include <new>
#include <optional>
#include <vector>

#include "platform/registry_model/read_through.h"
#include "registry/journal/journal_format.h"

using platform::BYTE;
using platform::DWORD;
using platform::LSTATUS;
using Handle = key_tree_copy::Handle<PlatformRegistry>;
using journal::KeyPlace;
using journal::ValuePlace;
using key_tree_copy::Guarded;
using key_tree_copy::Value;
using platform::registry_model::KeyNode;
using platform::registry_model::KeyTree;
using platform::registry_model::StoredValue;

namespace {

constexpr platform::REGSAM kReadWrite = key_tree_copy::kReadWrite;

LSTATUS SetText(platform::HKEY key, platform::LPCWSTR name, std::u16string_view text) {
  return key_tree_copy::SetValue<PlatformRegistry>(key, key_tree_copy::TextValue(name, text));
}

// A null `value` is recorded as the absence of `name`: a copy from an earlier change is deleted,
// and finding none is success. ReadEntry in JournalRestore takes that absence as "the place held
// nothing".
LSTATUS SetCopy(platform::HKEY key, platform::LPCWSTR name, const Value* value) {
  if (value == nullptr) {
    const LSTATUS status = platform::RegDeleteValueW(key, name);
    return status == platform::ERROR_FILE_NOT_FOUND ? platform::ERROR_SUCCESS : status;
  }
  // Only type and data matter here. The copy is stored under the journal's own name, since the
  // value's real name has its own place in the entry.
  Value copy = *value;
  copy.name = name;
  return key_tree_copy::SetValue<PlatformRegistry>(key, copy);
}

std::u16string TextOf(const StoredValue& value) { return key_tree_copy::TextOf(value.Data()); }

bool IsText(const StoredValue& value, platform::LPCWSTR text) {
  return value.Type() == platform::REG_SZ && TextOf(value) == text;
}

// Writes the values and sub-keys of `from`, all the way down, into `to`.
LSTATUS WriteTree(const KeyNode& from, platform::HKEY to) {
  for (const StoredValue& value : from.Values()) {
    const std::u16string name(value.Name());
    // Type and size are written even for a value without data, which goes in as a null pointer
    // with size 0, so it comes back as an empty value rather than a missing one.
    const LSTATUS status = platform::RegSetValueExW(
        to, name.c_str(), 0, value.Type(), value.Data().empty() ? nullptr : value.Data().data(),
        static_cast<DWORD>(value.Data().size()));
    if (status != platform::ERROR_SUCCESS) return status;
  }
  for (const KeyNode& child : from.SubKeys()) {
    Handle target;
    const std::u16string name(child.Name());
    LSTATUS status = target.Create(to, name.c_str(), kReadWrite);
    if (status == platform::ERROR_SUCCESS) status = WriteTree(child, target.Get());
    if (status != platform::ERROR_SUCCESS) return status;
  }
  return platform::ERROR_SUCCESS;
}

LSTATUS SetFlag(platform::HKEY entry, platform::LPCWSTR name) {
  // The number 1 as a REG_DWORD, low byte first. JournalRestore looks only at whether the flag is
  // there, not at its number.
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
  // Probing has to come before the root is created, because creating it also makes the missing
  // keys above it. The first key found ends the loop, as its parent must then exist too.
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
  // A list ends with an empty text. With both keys missing the data is "SOFTWARE\ZUR", 0,
  // "SOFTWARE", 0, 0: 23 units, 46 bytes. With none missing it is two zeros, which TextsOf reads
  // as no texts.
  if (createdKeys.empty()) createdKeys += u'\0';
  createdKeys += u'\0';
  const auto* bytes = reinterpret_cast<const BYTE*>(createdKeys.data());
  return key_tree_copy::SetValue<PlatformRegistry>(
      root.Get(), Value{journal::kCreatedKeys, platform::REG_MULTI_SZ,
                        std::vector<BYTE>(bytes, bytes + createdKeys.size() * 2)});
}

LSTATUS JournalWriter::Load() {
  // Set only after a complete read or where there is no journal, so a failed read is tried again
  // by the next call.
  if (loaded) return platform::ERROR_SUCCESS;
  KeyTree tree;
  KeyNode& root = tree.Root(0);
  LSTATUS status = platform::registry_model::ReadPlatformKey(platform::HKEY_LOCAL_MACHINE,
                                                             journal::kPath, tree, root);
  if (status == platform::ERROR_FILE_NOT_FOUND) {
    loaded = true;
    return platform::ERROR_SUCCESS;
  }
  const std::u16string prefix = std::u16string(journal::kPath) + u'\\';
  for (const KeyNode& name : root.SubKeys()) {
    if (status != platform::ERROR_SUCCESS) break;
    const std::size_t number = journal::EntryNumber(name.Name());
    if (number == 0) continue;
    // Raised before the entry is examined, so the number of a sub-key without a Key value still
    // counts as taken. With entries 3 and 7 stored, the next one gets 8.
    if (number > lastNumber) lastNumber = number;
    KeyNode& entry = *root.FindSubKey(name.Name());
    status = platform::registry_model::ReadPlatformKey(
        platform::HKEY_LOCAL_MACHINE, prefix + std::u16string(name.Name()), tree, entry);
    const std::optional<StoredValue> key = entry.FindValue(journal::kKey);
    if (status != platform::ERROR_SUCCESS || !key) continue;
    const std::optional<StoredValue> valueName = entry.FindValue(journal::kValue);
    const std::optional<StoredValue> after = entry.FindValue(journal::kAfter);
    // The presence of the value name decides, not its text: an empty name still makes this a
    // value's place.
    const std::u16string place = valueName ? ValuePlace(TextOf(*key), TextOf(*valueName))
                                                      : KeyPlace(TextOf(*key));
    entries[place] = Entry{std::u16string(name.Name()), !valueName && after &&
                                                            IsText(*after, journal::kPresent)};
  }
  if (status == platform::ERROR_SUCCESS) loaded = true;
  return status;
}

bool JournalWriter::IsZurregsKey(std::u16string_view keyPath) {
  // A journal that can't be read counts as "not zurreg's", so a caller gets no claim on the key
  // from a failure.
  if (Load() != platform::ERROR_SUCCESS) return false;
  const auto found = entries.find(KeyPlace(keyPath));
  return found != entries.end() && found->second.keyPresentAfter;
}

LSTATUS JournalWriter::BeginEntry(std::u16string_view keyPath, std::u16string_view placeName,
                                  Handle& entry) {
  Handle root;
  LSTATUS status = OpenOrCreateRoot(root);
  if (status != platform::ERROR_SUCCESS) return status;
  const std::u16string name = journal::EntryName(lastNumber + 1);
  status = entry.Create(root.Get(), name.c_str(), kReadWrite);
  if (status != platform::ERROR_SUCCESS) return status;
  // Counted only once the key exists; a failed create leaves the number free for the next try.
  // Numbers must keep rising, since JournalRestore sorts by them and gives back the highest first.
  ++lastNumber;
  // Starts as not present, and turns true only when RecordCreatedKey has written the "after".
  entries[std::u16string(placeName)] = Entry{name, false};
  status = SetText(entry.Get(), journal::kItem, item);
  if (status == platform::ERROR_SUCCESS) status = SetText(entry.Get(), journal::kKey, keyPath);
  return status;
}

LSTATUS JournalWriter::OpenEntry(const Entry& found, Handle& entry) {
  Handle root;
  const LSTATUS status = OpenRoot(root);
  if (status != platform::ERROR_SUCCESS) return status;
  return entry.Open(root.Get(), found.name.c_str(), kReadWrite);
}

LSTATUS JournalWriter::RecordCreatedKey(std::u16string_view keyPath, bool whole) {
  return Guarded([&] {
    if (LSTATUS status = Load(); status != platform::ERROR_SUCCESS) return status;
    const std::u16string place = KeyPlace(keyPath);
    Handle entry;
    LSTATUS status = platform::ERROR_SUCCESS;
    if (const auto found = entries.find(place); found != entries.end()) {
      // The entry already says that zurreg left the key present, so there is nothing to change.
      if (found->second.keyPresentAfter) return status;
      // The key was deleted under this entry earlier and is now made anew. Its "before" and its
      // saved copy stay as they are; only the "after" turns to present.
      status = OpenEntry(found->second, entry);
    } else {
      status = BeginEntry(keyPath, place, entry);
      if (status == platform::ERROR_SUCCESS) {
        status = SetText(entry.Get(), journal::kBefore, journal::kAbsent);
      }
    }
    if (status == platform::ERROR_SUCCESS && whole) status = SetFlag(entry.Get(), journal::kWhole);
    if (status == platform::ERROR_SUCCESS) {
      status = SetText(entry.Get(), journal::kAfter, journal::kPresent);
    }
    if (status == platform::ERROR_SUCCESS) entries[place].keyPresentAfter = true;
    return status;
  });
}

LSTATUS JournalWriter::RecordDeletedKey(std::u16string_view keyPath, const KeyNode& saved) {
  return Guarded([&] {
    if (LSTATUS status = Load(); status != platform::ERROR_SUCCESS) return status;
    const std::u16string place = KeyPlace(keyPath);
    Handle entry;
    LSTATUS status = platform::ERROR_SUCCESS;
    if (const auto found = entries.find(place); found != entries.end()) {
      // No copy is saved for a place already recorded: for a key that zurreg created, "before"
      // stays absent, and creating then deleting it leaves nothing to give back.
      status = OpenEntry(found->second, entry);
    } else {
      status = BeginEntry(keyPath, place, entry);
      if (status == platform::ERROR_SUCCESS) {
        status = SetText(entry.Get(), journal::kBefore, journal::kPresent);
      }
      Handle savedKey;
      if (status == platform::ERROR_SUCCESS) {
        status = savedKey.Create(entry.Get(), journal::kSavedKey, kReadWrite);
      }
      // The copy must be complete before the "after" below is written. On a failure the status
      // goes back to the caller with the "after" not yet set to absent.
      if (status == platform::ERROR_SUCCESS) status = WriteTree(saved, savedKey.Get());
    }
    if (status == platform::ERROR_SUCCESS) {
      status = SetText(entry.Get(), journal::kAfter, journal::kAbsent);
    }
    if (status == platform::ERROR_SUCCESS) entries[place].keyPresentAfter = false;
    return status;
  });
}

LSTATUS JournalWriter::RecordValue(std::u16string_view keyPath, std::u16string_view valueName,
                                   const Value* before, const Value* after) {
  return Guarded([&] {
    if (LSTATUS status = Load(); status != platform::ERROR_SUCCESS) return status;
    const std::u16string place = ValuePlace(keyPath, valueName);
    Handle entry;
    LSTATUS status = platform::ERROR_SUCCESS;
    // A value changed from 1 to 2 and then to 3 keeps "before" 1 from the first call, while
    // "after" goes from 2 to 3.
    if (const auto found = entries.find(place); found != entries.end()) {
      status = OpenEntry(found->second, entry);
    } else {
      status = BeginEntry(keyPath, place, entry);
      if (status == platform::ERROR_SUCCESS)
        status = SetText(entry.Get(), journal::kValue, valueName);
      if (status == platform::ERROR_SUCCESS)
        status = SetCopy(entry.Get(), journal::kBefore, before);
    }
    // The flag stays when a later call sets the value again. GiveBackValue relies on it to find a
    // value made anew under another spelling, and to put the old spelling back.
    if (status == platform::ERROR_SUCCESS && after == nullptr)
      status = SetFlag(entry.Get(), journal::kDeleted);
    if (status == platform::ERROR_SUCCESS) status = SetCopy(entry.Get(), journal::kAfter, after);
    return status;
  });
}
