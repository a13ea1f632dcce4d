#pragma once
// The values of one stand-in registry key, in the order they were first set.
//
// Every value is one packed record, its header, name and data back to back,
// and a key's records share one heap block: most keys have a value or three,
// and they cost one small block and no more. A key with many values, or many
// bytes of them, keeps a hash index and an order of its own beside the block,
// so that setting, setting again with data of another size, or removing each
// of 100,000 values costs as much as each of ten.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace platform::stand_in {

// One value as it lies in its key's block: its name (empty for the key's
// default value), type and data. Only ValueList makes them.
//
// A record is a header, the name's units and the data bytes, rounded up to an
// even size so that every record's name is aligned. Its header takes 4 bytes
// where the type is below 16 and the data below 4 KB, as nearly every value's
// are, and 10 bytes otherwise.
class StoredValue {
 public:
  StoredValue(const StoredValue&) = delete;
  StoredValue& operator=(const StoredValue&) = delete;

  // Not NUL-terminated.
  std::u16string_view Name() const { return {NameUnits(), NameLength()}; }
  DWORD Type() const {
    if (!IsLong()) return second >> kShortSizeBits;
    return static_cast<DWORD>(Word(1) | std::uint32_t{Word(2)} << 16);
  }
  std::span<const BYTE> Data() const { return {DataBytes(), DataSize()}; }

  // The same name in the same case, the same type and the same bytes.
  bool operator==(const StoredValue& other) const {
    return Name() == other.Name() && Type() == other.Type() &&
           std::ranges::equal(Data(), other.Data());
  }

 private:
  friend class ValueList;

  static constexpr unsigned kShortSizeBits = 12;
  static constexpr std::uint16_t kLongForm = 0x8000;
  static constexpr std::uint16_t kNameLengthMask = 0x3FFF;  // names of at most 16,383 units

  StoredValue() = default;

  static bool FitsShortForm(DWORD type, std::size_t size) {
    return type < (1u << (16 - kShortSizeBits)) && size < (1u << kShortSizeBits);
  }
  static std::size_t HeaderSize(DWORD type, std::size_t size) {
    return FitsShortForm(type, size) ? 4 : 10;
  }
  static std::size_t RecordSize(std::size_t nameUnits, DWORD type, std::size_t size) {
    const std::size_t bytes = HeaderSize(type, size) + nameUnits * sizeof(char16_t) + size;
    return bytes + (bytes & 1);
  }
  std::size_t RecordSize() const {
    const std::size_t bytes = HeaderSize() + NameLength() * sizeof(char16_t) + DataSize();
    return bytes + (bytes & 1);
  }
  // Writes a record at `at`, which has room for RecordSize(name, type, size) bytes.
  static StoredValue& Write(std::byte* at, std::u16string_view name, DWORD type, const BYTE* data,
                            std::size_t size);
  // Replaces type and data, keeping the name; the record must have the room
  // for its new RecordSize.
  void Rewrite(DWORD type, const BYTE* data, std::size_t size);
  void WriteHeader(std::size_t nameUnits, DWORD type, std::size_t size);

  bool IsLong() const { return (head & kLongForm) != 0; }
  std::size_t NameLength() const { return head & kNameLengthMask; }
  std::size_t HeaderSize() const { return IsLong() ? 10 : 4; }
  std::size_t DataSize() const {
    if (!IsLong()) return second & ((1u << kShortSizeBits) - 1);
    return Word(3) | std::size_t{Word(4)} << 16;
  }
  // The header's 16-bit words: head, second and, in the long form, three more.
  std::uint16_t Word(std::size_t index) const {
    return reinterpret_cast<const std::uint16_t*>(this)[index];
  }
  void SetWord(std::size_t index, std::uint16_t word) {
    reinterpret_cast<std::uint16_t*>(this)[index] = word;
  }
  const char16_t* NameUnits() const {
    return reinterpret_cast<const char16_t*>(reinterpret_cast<const std::byte*>(this) +
                                             HeaderSize());
  }
  const BYTE* DataBytes() const {
    return reinterpret_cast<const BYTE*>(NameUnits() + NameLength());
  }

  // The name's length and the form; then the type and the data size, in one
  // word in the short form, in two words each in the long form.
  std::uint16_t head;
  std::uint16_t second;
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
    reference operator*() const { return list->At(spot); }
    pointer operator->() const { return &list->At(spot); }
    const_iterator& operator++() {
      spot = list->Next(spot);
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const const_iterator& other) const { return spot == other.spot; }

   private:
    friend class ValueList;
    const_iterator(const ValueList* list, std::size_t spot) : list(list), spot(spot) {}
    const ValueList* list = nullptr;
    std::size_t spot = 0;  // what ValueList::At takes
  };

  ValueList() = default;
  ValueList(const ValueList&) = delete;
  ValueList& operator=(const ValueList&) = delete;
  ~ValueList() { Clear(); }

  std::size_t size() const;
  bool empty() const { return size() == 0; }
  const_iterator begin() const { return {this, First()}; }
  const_iterator end() const { return {this, End()}; }
  // The value at `index` in order; walking the indexes upwards costs one step each.
  const StoredValue& operator[](std::size_t index) const;

  // Null or empty name: the default value.
  const StoredValue* Find(LPCWSTR name) const;
  // Adds the value, or gives an existing one the new type and data in its
  // place. False when it had that type and data already, and nothing changed.
  // Throws std::bad_alloc, and then changes nothing.
  bool Set(LPCWSTR name, DWORD type, const BYTE* data, std::size_t size);
  // The name must not be present yet. Throws std::bad_alloc, and then adds nothing.
  void Add(LPCWSTR name, DWORD type, const BYTE* data, std::size_t size);
  bool Remove(LPCWSTR name) noexcept;
  void Clear() noexcept;

 private:
  struct ManyValues;

  bool IsMany() const { return (storage & kManyTag) != 0; }
  std::byte* Few() const { return reinterpret_cast<std::byte*>(storage); }
  ManyValues& Many() const { return *reinterpret_cast<ManyValues*>(storage & ~kManyTag); }

  // A spot is a byte offset into the few values' block, or a position in the
  // many values' order.
  std::size_t First() const;
  std::size_t End() const;
  std::size_t Next(std::size_t spot) const;
  const StoredValue& At(std::size_t spot) const;

  // The few values' spot of `name` (of `length` units), or End(); `count`
  // is the number of values before that spot.
  std::size_t FindFew(LPCWSTR name, std::size_t length, std::size_t& count) const;
  void GrowFew(std::size_t bytes);  // throws std::bad_alloc, and then changes nothing
  void ShrinkFew() noexcept;
  void SetFew(std::size_t spot, DWORD type, const BYTE* data, std::size_t size);
  void RemoveFew(std::size_t spot) noexcept;
  // Adds a value whose name is not present; `fewCount` is the number of few values.
  void AddNew(std::u16string_view name, DWORD type, const BYTE* data, std::size_t size,
              std::size_t fewCount);
  // Moves the few values into a ManyValues; throws std::bad_alloc, and then
  // keeps them as they were.
  void BecomeMany();
  void Compact() noexcept;

  static constexpr std::uintptr_t kManyTag = 1;

  // Null for no values; a heap block of few values (a header with their
  // bytes and room, then the records in order); or, tagged, a ManyValues.
  std::uintptr_t storage = 0;
};

}  // namespace platform::stand_in
