#pragma once
// The values of one registry key, in the order they were first set. Names are
// compared by their folded units (case_folding.h) and keep the case they were
// first set in.
//
// A key holds a value or three as a rule, found by looking at each; a key that
// holds many keeps an index by folded name beside them, and there a removed
// value leaves a hole until holes are half of them, so that removing each of
// many values costs as much as each of a few.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/platform.h"

namespace platform::registry_model {

// One value: its name (empty for the key's default value), type and data.
// The name's units and the data's bytes share one block of exactly their size.
class StoredValue {
 public:
  StoredValue(std::u16string_view name, DWORD type, std::span<const BYTE> data);
  StoredValue(const StoredValue& other) : StoredValue(other.Name(), other.type, other.Data()) {}
  StoredValue& operator=(const StoredValue& other) {
    if (this != &other) *this = StoredValue(other);
    return *this;
  }
  StoredValue(StoredValue&&) noexcept = default;
  StoredValue& operator=(StoredValue&&) noexcept = default;

  std::u16string_view Name() const { return {units.get(), nameUnits}; }
  DWORD Type() const { return type; }
  std::span<const BYTE> Data() const {
    return {reinterpret_cast<const BYTE*>(units.get() + nameUnits), dataBytes};
  }

  // The same name in the same case, the same type and the same bytes.
  bool operator==(const StoredValue& other) const {
    return type == other.type && Name() == other.Name() && std::ranges::equal(Data(), other.Data());
  }

 private:
  friend class ValueList;

  // Keeps the name, and gives the value these bytes in place of its own.
  void SetData(std::span<const BYTE> data);

  // The name, then the data's bytes, rounded up to whole units; null when
  // both are empty.
  std::unique_ptr<char16_t[]> units;
  std::uint32_t dataBytes = 0;  // a value's size is a DWORD
  DWORD type;
  std::uint16_t nameUnits;  // a value name has at most 16383 units
  bool removed = false;     // a hole, until the list gathers its holes up
};

class ValueList {
 public:
  class const_iterator {
   public:
    using value_type = StoredValue;
    using difference_type = std::ptrdiff_t;
    using reference = const StoredValue&;
    using pointer = const StoredValue*;
    using iterator_category = std::forward_iterator_tag;

    const_iterator() = default;
    reference operator*() const { return *at; }
    pointer operator->() const { return &*at; }
    const_iterator& operator++() {
      at = SkipHoles(std::next(at), end);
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
    using Position = std::vector<StoredValue>::const_iterator;
    const_iterator(Position at, Position end) : at(SkipHoles(at, end)), end(end) {}
    static Position SkipHoles(Position at, Position end) {
      while (at != end && at->removed) ++at;
      return at;
    }
    Position at{};
    Position end{};
  };

  ValueList() = default;
  ValueList(ValueList&&) noexcept = default;
  ValueList& operator=(ValueList&&) noexcept = default;

  std::size_t size() const { return values.size() - Holes(); }
  bool empty() const { return size() == 0; }
  const_iterator begin() const { return {values.begin(), values.end()}; }
  const_iterator end() const { return {values.end(), values.end()}; }
  // The value at `index` in order, below size().
  const StoredValue& operator[](std::size_t index) const;

  // Empty name: the default value. Null when the key has no such value. A name
  // that is set has at most kMaxValueNameUnits units, as every registry's has.
  const StoredValue* Find(std::u16string_view name) const;
  // Adds the value, or gives an existing one the new type and data in its
  // place. False when it had that type and data already, and nothing changed.
  // Throws std::bad_alloc, and then changes nothing.
  bool Set(std::u16string_view name, DWORD type, std::span<const BYTE> data);
  // False when there is no such value. Throws std::bad_alloc, and then
  // changes nothing.
  bool Remove(std::u16string_view name);
  void Clear() noexcept;

 private:
  struct ManyValues {
    std::unordered_map<std::u16string, std::size_t> positions;  // by folded name
    std::size_t holes = 0;
  };

  std::size_t Holes() const { return many == nullptr ? 0 : many->holes; }
  // The position of the live value of that name, or values.size().
  std::size_t PositionOf(std::u16string_view name) const;
  // Closes the holes, and makes the index anew (or drops it, when that fails).
  void GatherHoles() const noexcept;
  // Makes the index of the values, or leaves them without one when that fails.
  void IndexValues() const noexcept;

  // Logically const: operator[] gathers the holes up first.
  mutable std::vector<StoredValue> values;
  // Once the key holds many values; null before, or when it could not be made.
  mutable std::unique_ptr<ManyValues> many;
};

}  // namespace platform::registry_model
