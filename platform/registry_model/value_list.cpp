#include "platform/registry_model/value_list.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <utility>

#include "platform/registry_model/case_folding.h"

namespace platform::registry_model {
namespace {

// Up to this many values a look at each finds a name as fast as an index.
constexpr std::size_t kIndexedValues = 16;

// One of many values: its name's units and its data's bytes, rounded up to
// whole units, in one block of exactly their size (null when both are empty).
class OwnedValue {
 public:
  explicit OwnedValue(const StoredValue& value)
      : type(value.Type()), nameUnits(static_cast<std::uint16_t>(value.Name().size())) {
    SetData(value.Data());
    std::copy(value.Name().begin(), value.Name().end(), units.get());
  }

  StoredValue View() const {
    return {{units.get(), nameUnits},
            type,
            {reinterpret_cast<const BYTE*>(units.get() + nameUnits), dataBytes}};
  }

  // Keeps the name, and gives the value these bytes in place of its own.
  void SetData(std::span<const BYTE> data) {
    const std::size_t size = nameUnits + (data.size() + 1) / sizeof(char16_t);
    std::unique_ptr<char16_t[]> made;
    if (size != 0) {
      made = std::make_unique_for_overwrite<char16_t[]>(size);
      if (units != nullptr) std::copy(units.get(), units.get() + nameUnits, made.get());
      if (data.size() % sizeof(char16_t) != 0) made[size - 1] = 0;  // the byte after odd data
      if (!data.empty()) {
        std::memcpy(reinterpret_cast<BYTE*>(made.get() + nameUnits), data.data(), data.size());
      }
    }
    units = std::move(made);
    dataBytes = static_cast<std::uint32_t>(data.size());
  }

  std::unique_ptr<char16_t[]> units;
  std::uint32_t dataBytes = 0;  // a value's size is a DWORD
  DWORD type;
  std::uint16_t nameUnits;  // a value name has at most 16383 units
  bool removed = false;     // a hole, until the list gathers its holes up
};

template <typename Number>
Number ReadUnits(const char16_t* units) {
  Number number;
  std::memcpy(&number, units, sizeof number);
  return number;
}

template <typename Number>
void WriteUnits(char16_t* units, Number number) {
  std::memcpy(units, &number, sizeof number);
}

}  // namespace

struct ValueList::ManyValues {
  // The position of the live value of that name, or values.size().
  std::size_t PositionOf(std::u16string_view name) const {
    if (indexed) {
      const auto found = positions.find(FoldedName(name));
      return found == positions.end() ? values.size() : found->second;
    }
    const auto found = std::find_if(values.begin(), values.end(), [name](const OwnedValue& value) {
      return !value.removed && CompareFolded(value.View().Name(), name) == 0;
    });
    return static_cast<std::size_t>(found - values.begin());
  }

  // Makes the index of the values, or leaves them without one when that
  // fails (then each is looked at, and the next value added tries again).
  void IndexValues() noexcept {
    try {
      positions.clear();
      positions.reserve(values.size());
      for (std::size_t i = 0; i < values.size(); ++i) {
        if (!values[i].removed) positions.emplace(FoldedName(values[i].View().Name()), i);
      }
      indexed = true;
    } catch (const std::bad_alloc&) {
      positions.clear();
      indexed = false;
    }
  }

  // Closes the holes, and makes the index anew.
  void GatherHoles() noexcept {
    std::erase_if(values, [](const OwnedValue& value) { return value.removed; });
    holes = 0;
    IndexValues();
  }

  std::vector<OwnedValue> values;
  std::unordered_map<std::u16string, std::size_t> positions;  // by folded name
  bool indexed = false;
  std::size_t holes = 0;
};

ValueList::ValueList() = default;
ValueList::ValueList(ValueList&&) noexcept = default;
ValueList& ValueList::operator=(ValueList&&) noexcept = default;
ValueList::~ValueList() = default;

std::size_t ValueList::RecordsEnd() const {
  if (records == nullptr) return 0;
  std::size_t at = 0;
  while (records[at] != kEndOfRecords) at = NextRecord(at);
  return at;
}

StoredValue ValueList::RecordAt(std::size_t at) const {
  const char16_t* record = records.get() + at;
  const std::size_t nameUnits = record[0];
  return {{record + kHeaderUnits, nameUnits},
          ReadUnits<DWORD>(record + 1),
          {reinterpret_cast<const BYTE*>(record + kHeaderUnits + nameUnits),
           ReadUnits<std::uint32_t>(record + 3)}};
}

std::size_t ValueList::NextRecord(std::size_t at) const {
  const char16_t* record = records.get() + at;
  return at + RecordUnits(record[0], ReadUnits<std::uint32_t>(record + 3));
}

void ValueList::WriteRecord(std::size_t at, std::size_t nameUnits, DWORD type,
                            std::span<const BYTE> data) {
  char16_t* record = records.get() + at;
  record[0] = static_cast<char16_t>(nameUnits);
  WriteUnits(record + 1, type);
  WriteUnits(record + 3, static_cast<std::uint32_t>(data.size()));
  char16_t* dataUnits = record + kHeaderUnits + nameUnits;
  if (data.size() % sizeof(char16_t) != 0) dataUnits[data.size() / sizeof(char16_t)] = 0;
  if (!data.empty()) std::memmove(dataUnits, data.data(), data.size());
}

std::size_t ValueList::RecordOf(std::u16string_view name, std::size_t& count) const {
  count = 0;
  if (records == nullptr) return 0;
  std::size_t at = 0;
  for (; records[at] != kEndOfRecords; at = NextRecord(at), ++count) {
    if (CompareFolded(RecordAt(at).Name(), name) == 0) return at;
  }
  return at;
}

void ValueList::ResizeRecord(std::size_t at, std::size_t oldUnits, std::size_t newUnits,
                             std::size_t end) {
  if (newUnits == oldUnits) return;
  const std::size_t tail = end + 1 - (at + oldUnits);  // the records after it, and the closing unit
  if (newUnits < oldUnits) {
    // Shrinks in place: the block may keep room to spare, which nothing counts on.
    std::copy(records.get() + at + oldUnits, records.get() + end + 1, records.get() + at + newUnits);
    return;
  }
  // Grows into a block of exactly the new size: most keys keep the one to
  // three values they get.
  auto grown = std::make_unique_for_overwrite<char16_t[]>(at + newUnits + tail);
  if (records == nullptr) {
    grown[at + newUnits] = kEndOfRecords;
  } else {
    // The record's own units up to its old end go along; the caller writes the rest.
    std::copy(records.get(), records.get() + at + std::min(oldUnits, newUnits), grown.get());
    std::copy(records.get() + at + oldUnits, records.get() + end + 1, grown.get() + at + newUnits);
  }
  records = std::move(grown);
}

StoredValue ValueList::At(std::size_t at) const {
  return many != nullptr ? many->values[at].View() : RecordAt(at);
}

std::size_t ValueList::After(std::size_t at) const {
  if (many == nullptr) {
    const std::size_t next = NextRecord(at);
    return records[next] == kEndOfRecords ? kNoRecord : next;
  }
  do {
    ++at;
  } while (at < many->values.size() && many->values[at].removed);
  return at;
}

std::size_t ValueList::size() const {
  if (many != nullptr) return many->values.size() - many->holes;
  if (records == nullptr) return 0;
  std::size_t count = 0;
  for (std::size_t at = 0; records[at] != kEndOfRecords; at = NextRecord(at)) ++count;
  return count;
}

ValueList::const_iterator ValueList::begin() const {
  if (many == nullptr) return {this, records == nullptr ? kNoRecord : 0};
  std::size_t at = 0;
  while (at < many->values.size() && many->values[at].removed) ++at;
  return {this, at};
}

ValueList::const_iterator ValueList::end() const {
  return {this, many != nullptr ? many->values.size() : kNoRecord};
}

StoredValue ValueList::operator[](std::size_t index) const {
  if (many != nullptr) {
    if (many->holes != 0) many->GatherHoles();
    return many->values[index].View();
  }
  std::size_t at = 0;
  for (; index != 0; --index) at = NextRecord(at);
  return RecordAt(at);
}

std::optional<StoredValue> ValueList::Find(std::u16string_view name) const {
  if (many != nullptr) {
    const std::size_t position = many->PositionOf(name);
    if (position == many->values.size()) return std::nullopt;
    return many->values[position].View();
  }
  std::size_t count = 0;
  const std::size_t at = RecordOf(name, count);
  if (records == nullptr || records[at] == kEndOfRecords) return std::nullopt;
  return RecordAt(at);
}

void ValueList::BecomeMany(std::size_t count) {
  auto made = std::make_unique<ManyValues>();
  made->values.reserve(count + 1);
  for (std::size_t at = 0; records[at] != kEndOfRecords; at = NextRecord(at)) {
    made->values.emplace_back(RecordAt(at));
  }
  made->IndexValues();
  many = std::move(made);
  records.reset();
}

bool ValueList::Set(std::u16string_view name, DWORD type, std::span<const BYTE> data) {
  // Data that lies in the few values' records moves when they change: copied first.
  std::vector<BYTE> own;
  if (many == nullptr) {
    std::size_t count = 0;
    const std::size_t at = RecordOf(name, count);
    const bool found = records != nullptr && records[at] != kEndOfRecords;
    const std::size_t end = found ? RecordsEnd() : at;
    const auto inRecords = [this, end](const void* bytes) {
      const std::less<const void*> before;
      return records != nullptr && !before(bytes, records.get()) &&
             before(bytes, records.get() + end);
    };
    if (!data.empty() && inRecords(data.data())) {
      own.assign(data.begin(), data.end());
      data = own;
    }
    if (found) {
      const StoredValue value = RecordAt(at);
      if (value.Type() == type && std::ranges::equal(value.Data(), data)) return false;
      const std::size_t nameUnits = value.Name().size();
      ResizeRecord(at, RecordUnits(nameUnits, value.Data().size()), RecordUnits(nameUnits, data.size()),
                   end);
      WriteRecord(at, nameUnits, type, data);
      return true;
    }
    if (count < kIndexedValues) {
      ResizeRecord(at, 0, RecordUnits(name.size(), data.size()), end);
      std::copy(name.begin(), name.end(), records.get() + at + kHeaderUnits);
      WriteRecord(at, name.size(), type, data);
      return true;
    }
    BecomeMany(count);
  }
  const std::size_t position = many->PositionOf(name);
  if (position != many->values.size()) {
    OwnedValue& value = many->values[position];
    if (value.type == type && std::ranges::equal(value.View().Data(), data)) return false;
    value.SetData(data);
    value.type = type;
    return true;
  }
  many->values.emplace_back(StoredValue(name, type, data));
  if (many->indexed) {
    try {
      many->positions.emplace(FoldedName(name), many->values.size() - 1);
    } catch (const std::bad_alloc&) {
      many->values.pop_back();
      throw;
    }
  } else {
    many->IndexValues();
  }
  return true;
}

bool ValueList::Remove(std::u16string_view name) {
  if (many == nullptr) {
    std::size_t count = 0;
    const std::size_t at = RecordOf(name, count);
    if (records == nullptr || records[at] == kEndOfRecords) return false;
    if (count == 0 && records[NextRecord(at)] == kEndOfRecords) {
      records.reset();  // the last one
    } else {
      ResizeRecord(at, NextRecord(at) - at, 0, RecordsEnd());
    }
    return true;
  }
  if (!many->indexed) {
    const std::size_t position = many->PositionOf(name);
    if (position == many->values.size()) return false;
    many->values.erase(many->values.begin() + static_cast<std::ptrdiff_t>(position));
    return true;
  }
  const auto found = many->positions.find(FoldedName(name));
  if (found == many->positions.end()) return false;
  const std::size_t position = found->second;
  many->positions.erase(found);
  if (position + 1 == many->values.size()) {
    many->values.pop_back();
  } else {
    many->values[position].removed = true;
    ++many->holes;
  }
  if (2 * many->holes > many->values.size()) many->GatherHoles();
  return true;
}

void ValueList::Clear() noexcept {
  records.reset();
  many.reset();
}

}  // namespace platform::registry_model
