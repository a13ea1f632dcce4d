#pragma once
// zurreg's side of the journal (registry/journal_format.h): what is recorded
// already, read through to the platform's registry
// (platform/registry_model/read_through.h), and the entries, written through
// the platform's registry functions before the change that each covers. The
// first "before" of a place is kept; a later change of it gives it a new "after".

#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/platform.h"
#include "platform/registry.h"
#include "platform/registry_model/key_tree.h"
#include "registry/journal/key_tree_copy.h"

// The platform's registry functions that the journal is written through, for
// key_tree_copy.h.
struct PlatformRegistry {
  static constexpr auto RegOpenKeyExW = &platform::RegOpenKeyExW;
  static constexpr auto RegCreateKeyExW = &platform::RegCreateKeyExW;
  static constexpr auto RegCloseKey = &platform::RegCloseKey;
  static constexpr auto RegSetValueExW = &platform::RegSetValueExW;
};

class JournalWriter {
 public:
  // The item whose changes follow, as its report line names it; empty: none,
  // and nothing is recorded.
  void SetItem(std::u16string_view label) { item = label; }
  bool IsRecording() const { return !item.empty(); }

  // Whether zurreg created the key at `keyPath` (a full path) or put it back
  // after deleting it, and left it present: a key that is zurreg's.
  bool IsZurregsKey(std::u16string_view keyPath);

  // Before a call creates the key: absent before, present after. `whole`: the
  // key with everything in it is zurreg's (created in a key that zurreg made).
  platform::LSTATUS RecordCreatedKey(std::u16string_view keyPath, bool whole);
  // Before a call deletes the key, read whole as it is into `saved`
  // (platform/registry_model/read_through.h): saved so, and absent after.
  platform::LSTATUS RecordDeletedKey(std::u16string_view keyPath,
                                     const platform::registry_model::KeyNode& saved);
  // Before a call sets or deletes the value: `before` as it is now (null:
  // absent), `after` what the call leaves (null: absent).
  platform::LSTATUS RecordValue(std::u16string_view keyPath, std::u16string_view valueName,
                                const key_tree_copy::Value* before,
                                const key_tree_copy::Value* after);

 private:
  struct Entry {
    std::u16string name;
    bool keyPresentAfter = false;
  };

  platform::LSTATUS Load();
  platform::LSTATUS OpenRoot(key_tree_copy::Handle<PlatformRegistry>& root);
  platform::LSTATUS OpenOrCreateRoot(key_tree_copy::Handle<PlatformRegistry>& root);
  // A new entry's key, with its Item and Key values.
  platform::LSTATUS BeginEntry(std::u16string_view keyPath, std::u16string_view placeName,
                               key_tree_copy::Handle<PlatformRegistry>& entry);
  platform::LSTATUS OpenEntry(const Entry& found, key_tree_copy::Handle<PlatformRegistry>& entry);

  std::u16string item;
  bool loaded = false;
  std::size_t lastNumber = 0;
  // By place (journal::KeyPlace, journal::ValuePlace).
  std::unordered_map<std::u16string, Entry> entries;
};
