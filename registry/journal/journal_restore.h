#pragma once
// zurunreg's side of the journal (registry/journal_format.h): every place that
// still holds what zurreg left gets its state from before zurreg back; a place
// changed since keeps what it holds. Through the registry functions seam, so
// that zurcheck runs the same against its overlay.

#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/platform.h"
#include "registry/journal/key_tree_copy.h"

class JournalRestore {
 public:
  // Reads the journal. ERROR_FILE_NOT_FOUND where there is none.
  platform::LSTATUS Load();

  // Gives back the places of the item (named as its report line names it),
  // the last recorded first, and removes their entries; the journal goes with
  // its last entry. S_OK, or the result of the first place that could not be
  // given back, whose entry stays with the item's older ones.
  platform::HRESULT GiveBack(std::u16string_view item);

 private:
  struct Entry {
    std::u16string name;
    std::u16string item;
    std::u16string keyPath;
    bool isValue = false;
    bool hasBefore = false;
    bool hasAfter = false;
    key_tree_copy::Value before;  // a value's
    key_tree_copy::Value after;   // a value's
    bool keyBefore = false;       // a key's: present before, present after
    bool keyAfter = false;
    bool whole = false;
    bool deleted = false;  // a value's: deleted by zurreg on the way
  };

  platform::LSTATUS ReadEntry(platform::HKEY root, Entry& entry);
  platform::LSTATUS GiveBackValue(const Entry& entry);
  platform::LSTATUS GiveBackKey(const Entry& entry);
  platform::LSTATUS HoldsOnlyZurregs(platform::HKEY key, const std::u16string& keyPath, bool& only,
                                     std::vector<Entry*>& left);
  platform::LSTATUS RecordGone(Entry& entry);
  platform::LSTATUS RemoveEntry(const Entry& entry);
  platform::LSTATUS RemoveJournal();

  std::list<Entry> entries;  // in the order recorded
  // Every key and every value recorded, by place (journal::KeyPlace,
  // journal::ValuePlace), while its entry stands.
  std::unordered_map<std::u16string, Entry*> keys;
  std::unordered_map<std::u16string, Entry*> values;
  std::vector<std::u16string> createdKeys;
  bool removed = false;
};
