#pragma once
// The values of one registry key, in the order they were first set. Names are
// compared by their folded units (case_folding.h) and keep the case they were
// first set in.
//
// A key holds a value or three as a rule: they share one block, record after
// record, found by looking at each. A key that holds many keeps each value in
// a block of its own with an index by folded name beside them, and there a
// removed value leaves a hole until holes are half of them, so that removing
// each of many values costs as much as each of a few.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace platform::registry_model {

// One value as its key holds it: its name (empty for the key's default value),
// type and data. A view: valid until the key's values next change.
class StoredValue {
 public:
  StoredValue(std::u16string_view name, DWORD type, std::span<const BYTE> data)
      : name(name), type(type), data(data) {}

  std::u16string_view Name() const { return name; }
  DWORD Type() const { return type; }
  std::span<const BYTE> Data() const { return data; }

  // The same name in the same case, the same type and the same bytes.
  bool operator==(const StoredValue& other) const {
    return type == other.type && name == other.name && std::ranges::equal(data, other.data);
  }

 private:
  std::u16string_view name;
  DWORD type;
  std::span<const BYTE> data;
};

class ValueList {
 public:
  class const_iterator {
   public:
    using value_type = StoredValue;
    using difference_type = std::ptrdiff_t;
    using reference = StoredValue;
    using iterator_category = std::input_iterator_tag;
    // For it->Name(): the value a view, held by the arrow.
    struct pointer {
      StoredValue value;
      const StoredValue* operator->() const { return &value; }
    };

    const_iterator() = default;
    StoredValue operator*() const { return list->At(at); }
    pointer operator->() const { return {list->At(at)}; }
    const_iterator& operator++() {
      at = list->After(at);
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const const_iterator& other) const { return at == other.at; }

   private:
    friend class ValueList;
    const_iterator(const ValueList* list, std::size_t at) : list(list), at(at) {}
    const ValueList* list = nullptr;
    std::size_t at = 0;  // a record's first unit (kNoRecord past the last), or a many values' position
  };

  ValueList();
  ValueList(ValueList&&) noexcept;
  ValueList& operator=(ValueList&&) noexcept;
  ~ValueList();

  std::size_t size() const;
  bool empty() const { return size() == 0; }
  const_iterator begin() const;
  const_iterator end() const;
  // The value at `index` in order, below size().
  StoredValue operator[](std::size_t index) const;

  // Empty name: the default value. Nothing when the key has no such value. A
  // name that is set has at most kMaxValueNameUnits units, as every registry's has.
  std::optional<StoredValue> Find(std::u16string_view name) const;
  // Adds the value, or gives an existing one the new type and data in its
  // place. False when it had that type and data already, and nothing changed.
  // Throws std::bad_alloc, and then changes nothing.
  bool Set(std::u16string_view name, DWORD type, std::span<const BYTE> data);
  // False when there is no such value. Throws std::bad_alloc, and then
  // changes nothing.
  bool Remove(std::u16string_view name);
  void Clear() noexcept;

 private:
  struct ManyValues;

  // A value's record among few: its name's unit count, its type and byte
  // count (two units each), the name, then the data rounded up to whole
  // units. The records lie in one block of exactly their size, closed by a
  // unit that no name's count can be.
  static constexpr std::size_t kHeaderUnits = 5;
  static constexpr char16_t kEndOfRecords = 0xFFFF;
  static std::size_t RecordUnits(std::size_t nameUnits, std::size_t dataBytes) {
    return kHeaderUnits + nameUnits + (dataBytes + 1) / sizeof(char16_t);
  }
  // The position of the closing unit: the units that the records fill.
  std::size_t RecordsEnd() const;
  StoredValue RecordAt(std::size_t at) const;
  // The first unit after the record at `at`.
  std::size_t NextRecord(std::size_t at) const;
  // Writes the header and the data of the record at `at`, whose name is in
  // place already and whose room fits the data.
  void WriteRecord(std::size_t at, std::size_t nameUnits, DWORD type, std::span<const BYTE> data);
  // The first unit of the record of that name, or RecordsEnd(); `count` is
  // the number of records before it.
  std::size_t RecordOf(std::u16string_view name, std::size_t& count) const;
  // Gives the record at `at` (at `end`, the RecordsEnd(): a new one)
  // `newUnits` in place of `oldUnits`, moving the records after it. Throws
  // std::bad_alloc, and then changes nothing.
  void ResizeRecord(std::size_t at, std::size_t oldUnits, std::size_t newUnits, std::size_t end);
  // Moves the `count` few values into blocks of their own, with an index.
  // Throws std::bad_alloc, and then keeps them as they are.
  void BecomeMany(std::size_t count);

  // For the iterator: the value at a position, and the position after it;
  // past the last of few values an iterator stands at kNoRecord.
  static constexpr std::size_t kNoRecord = static_cast<std::size_t>(-1);
  StoredValue At(std::size_t at) const;
  std::size_t After(std::size_t at) const;

  // The few values' records; null while there are none, and once the key
  // holds many.
  std::unique_ptr<char16_t[]> records;
  // Logically const: operator[] gathers the holes up first.
  mutable std::unique_ptr<ManyValues> many;
};

}  // namespace platform::registry_model
