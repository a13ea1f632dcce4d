#include "platform/posix/registry_values.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/posix/case_folding.h"
#include "platform/posix/probe_run.h"
#include "platform/text.h"

namespace platform::stand_in {
namespace {

using posix::FoldedNameHash;

constexpr std::size_t kNoCursor = static_cast<std::size_t>(-1);

// From this many values on a key finds them through its index.
constexpr std::size_t kIndexedValues = 8;

// Stored names are NUL-terminated.
bool SameName(std::u16string_view stored, LPCWSTR name) {
  return lstrcmpiW(stored.data(), name == nullptr ? u"" : name) == 0;
}

}  // namespace

StoredValue::StoredValue(std::u16string_view name, DWORD type, const BYTE* data, std::size_t size)
    : type(type) {
  Fill(name, data, size);
}

StoredValue::StoredValue(StoredValue&& other) noexcept
    : storage(other.storage),
      dataSize(other.dataSize),
      nameUnits(other.nameUnits),
      type(other.type) {
  other.nameUnits = 0;
  other.dataSize = 0;
  other.type = REG_NONE;
  other.storage.inside[0] = 0;
}

StoredValue& StoredValue::operator=(StoredValue&& other) noexcept {
  if (this != &other) {
    Release();
    storage = other.storage;
    dataSize = other.dataSize;
    nameUnits = other.nameUnits;
    type = other.type;
    other.nameUnits = 0;
    other.dataSize = 0;
    other.type = REG_NONE;
    other.storage.inside[0] = 0;
  }
  return *this;
}

void StoredValue::Release() {
  if (UsesHeap()) std::free(storage.heap);
}

void StoredValue::Fill(std::u16string_view name, const BYTE* data, std::size_t size) {
  // Callers store names of at most 16,383 units and data of a DWORD's size;
  // anything longer than the record can count is refused, not cut.
  if (name.size() > UINT16_MAX || size > UINT32_MAX) throw std::bad_alloc();
  const std::size_t bytes = (name.size() + 1) * sizeof(char16_t) + size;
  char16_t* units = storage.inside;
  if (bytes > sizeof storage.inside) {
    units = static_cast<char16_t*>(std::malloc(bytes));
    if (units == nullptr) throw std::bad_alloc();
  }
  std::copy(name.begin(), name.end(), units);
  units[name.size()] = 0;
  if (size != 0) std::memcpy(units + name.size() + 1, data, size);
  if (units != storage.inside) storage.heap = units;
  nameUnits = static_cast<std::uint16_t>(name.size());
  dataSize = static_cast<std::uint32_t>(size);
}

void StoredValue::SetData(DWORD newType, const BYTE* data, std::size_t size) {
  StoredValue replacement;
  replacement.Fill(Name(), data, size);
  replacement.type = newType;
  *this = std::move(replacement);
}

const StoredValue& ValueList::operator[](std::size_t index) const {
  if (Gaps() == 0) return slots[index];
  Bookkeeping& book = *bookkeeping;
  if (book.cursorIndex == kNoCursor || index < book.cursorIndex) {
    book.cursorIndex = 0;
    book.cursorPosition = NextLive(0);
  }
  for (; book.cursorIndex < index; ++book.cursorIndex) {
    book.cursorPosition = NextLive(book.cursorPosition + 1);
  }
  return slots[book.cursorPosition];
}

std::size_t ValueList::NextLive(std::size_t position) const {
  while (position < slots.size() && IsRemoved(position)) ++position;
  return position;
}

std::size_t ValueList::FindPosition(LPCWSTR name) const {
  if (bookkeeping == nullptr || bookkeeping->index.empty()) {
    // Names of other lengths never match: lstrcmpiW compares unit by unit.
    const std::size_t length = name == nullptr ? 0 : std::char_traits<char16_t>::length(name);
    for (std::size_t position = 0; position < slots.size(); ++position) {
      if (slots[position].Name().size() == length && !IsRemoved(position) &&
          SameName(slots[position].Name(), name)) {
        return position;
      }
    }
    return slots.size();
  }
  const std::vector<IndexSlot>& index = bookkeeping->index;
  const std::uint32_t hash = FoldedNameHash(name);
  const std::size_t mask = index.size() - 1;
  for (std::size_t slot = hash & mask; index[slot].position != 0; slot = (slot + 1) & mask) {
    const std::size_t position = index[slot].position - 1;
    if (index[slot].hash == hash && SameName(slots[position].Name(), name)) return position;
  }
  return slots.size();
}

StoredValue* ValueList::Find(LPCWSTR name) {
  const std::size_t position = FindPosition(name);
  return position == slots.size() ? nullptr : &slots[position];
}

const StoredValue* ValueList::Find(LPCWSTR name) const {
  const std::size_t position = FindPosition(name);
  return position == slots.size() ? nullptr : &slots[position];
}

void ValueList::IndexValue(std::size_t position) {
  std::vector<IndexSlot>& index = bookkeeping->index;
  const std::uint32_t hash = FoldedNameHash(slots[position].Name().data());
  const std::size_t mask = index.size() - 1;
  std::size_t slot = hash & mask;
  while (index[slot].position != 0) slot = (slot + 1) & mask;
  index[slot] = {hash, static_cast<std::uint32_t>(position + 1)};
}

void ValueList::UnindexValue(std::size_t position) {
  std::vector<IndexSlot>& index = bookkeeping->index;
  if (index.empty()) return;
  const std::size_t mask = index.size() - 1;
  std::size_t hole = FoldedNameHash(slots[position].Name().data()) & mask;
  while (index[hole].position != position + 1) hole = (hole + 1) & mask;
  CloseProbeGap(
      index, hole, [](const IndexSlot& slot) { return slot.position == 0; },
      [](const IndexSlot& slot) { return slot.hash; });
}

// At most half full, so that probe runs stay short.
void ValueList::RebuildIndex() {
  std::size_t size = 2 * kIndexedValues;
  while (size < 2 * slots.size()) size *= 2;
  std::vector<IndexSlot> fresh(size);  // the old index stays if this throws
  bookkeeping->index.swap(fresh);
  for (std::size_t position = 0; position < slots.size(); ++position) {
    if (!IsRemoved(position)) IndexValue(position);
  }
}

StoredValue& ValueList::Add(LPCWSTR name, DWORD type, const BYTE* data, std::size_t size) {
  // Room for one value, then for three, then doubling: most keys have one
  // value or three and hold no spare room.
  if (slots.size() == slots.capacity() && slots.size() < 3) slots.reserve(slots.empty() ? 1 : 3);
  slots.emplace_back(name == nullptr ? std::u16string_view() : std::u16string_view(name), type,
                     data, size);
  if (slots.size() < kIndexedValues) return slots.back();
  try {
    if (bookkeeping == nullptr) bookkeeping = std::make_unique<Bookkeeping>();
    if (bookkeeping->gaps != 0) bookkeeping->removed.push_back(false);
    if (2 * slots.size() > bookkeeping->index.size()) {
      RebuildIndex();
    } else {
      IndexValue(slots.size() - 1);
    }
  } catch (...) {
    if (bookkeeping != nullptr && bookkeeping->removed.size() == slots.size()) {
      bookkeeping->removed.pop_back();
    }
    slots.pop_back();  // not in the index: the list is as it was
    throw;
  }
  return slots.back();
}

bool ValueList::Remove(LPCWSTR name) {
  const std::size_t position = FindPosition(name);
  if (position == slots.size()) return false;
  if (bookkeeping == nullptr) {
    slots.erase(slots.begin() + static_cast<std::ptrdiff_t>(position));  // a few values
    return true;
  }
  Bookkeeping& book = *bookkeeping;
  UnindexValue(position);
  if (book.gaps == 0) book.removed.assign(slots.size(), false);
  book.removed[position] = true;
  ++book.gaps;
  slots[position] = StoredValue();
  book.cursorIndex = kNoCursor;  // the walk by index starts again
  if (2 * book.gaps > slots.size()) CloseGaps();
  return true;
}

// Moves the remaining values together, in their order: a cost that the
// removals since the last time have paid for in advance.
void ValueList::CloseGaps() {
  Bookkeeping& book = *bookkeeping;
  std::size_t kept = 0;
  for (std::size_t position = 0; position < slots.size(); ++position) {
    if (book.removed[position]) continue;
    if (kept != position) slots[kept] = std::move(slots[position]);
    ++kept;
  }
  slots.truncate(kept);
  book.removed.clear();
  book.gaps = 0;
  book.cursorIndex = kNoCursor;
  if (slots.size() < kIndexedValues) {
    bookkeeping.reset();
    slots.shrink_to_fit();
  } else {
    RebuildIndex();
  }
}

void ValueList::Clear() {
  slots.clear();
  slots.shrink_to_fit();
  bookkeeping.reset();
}

}  // namespace platform::stand_in
