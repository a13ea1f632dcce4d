#pragma once
// The values of one stand-in registry key, in the order they were first set.
// A key with many values finds them through a hash index, and a removed value
// leaves a gap that is closed later, so that setting or removing each of
// 100,000 values costs as much as each of ten.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/compact_vector.h"
#include "platform/registry.h"

namespace platform::stand_in {

// One value: its name (empty for the key's default value), type and data,
// kept together in one block, or inside the record itself when they are as
// small as most values are.
class StoredValue {
 public:
  explicit StoredValue(std::u16string_view name = {}, DWORD type = REG_NONE,
                       const BYTE* data = nullptr, std::size_t size = 0);
  StoredValue(StoredValue&& other) noexcept;
  StoredValue& operator=(StoredValue&& other) noexcept;
  StoredValue(const StoredValue&) = delete;
  StoredValue& operator=(const StoredValue&) = delete;
  ~StoredValue() { Release(); }

  std::u16string_view Name() const { return {Units(), nameUnits}; }
  DWORD Type() const { return type; }
  std::span<const BYTE> Data() const {
    return {reinterpret_cast<const BYTE*>(Units() + nameUnits + 1), dataSize};
  }

  // The same name in the same case, the same type and the same bytes.
  bool operator==(const StoredValue& other) const {
    return Name() == other.Name() && type == other.type && std::ranges::equal(Data(), other.Data());
  }

  // Keeps the name. Throws std::bad_alloc and then keeps the old data.
  void SetData(DWORD type, const BYTE* data, std::size_t size);

 private:
  static constexpr std::size_t kInsideUnits = 12;

  // The name, its NUL and the data bytes.
  std::size_t ContentBytes() const { return (nameUnits + 1u) * sizeof(char16_t) + dataSize; }
  bool UsesHeap() const { return ContentBytes() > sizeof storage.inside; }
  const char16_t* Units() const { return UsesHeap() ? storage.heap : storage.inside; }
  void Release();
  // Fills fresh storage with the name and the data; throws std::bad_alloc.
  void Fill(std::u16string_view name, const BYTE* data, std::size_t size);

  union Storage {
    char16_t inside[kInsideUnits];
    char16_t* heap;
  } storage;
  std::uint32_t dataSize = 0;
  std::uint16_t nameUnits = 0;
  DWORD type = REG_NONE;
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
    reference operator*() const { return list->slots[position]; }
    pointer operator->() const { return &list->slots[position]; }
    const_iterator& operator++() {
      position = list->NextLive(position + 1);
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const const_iterator& other) const { return position == other.position; }

   private:
    friend class ValueList;
    const_iterator(const ValueList* list, std::size_t position) : list(list), position(position) {}
    const ValueList* list = nullptr;
    std::size_t position = 0;
  };

  ValueList() = default;
  ValueList(const ValueList&) = delete;
  ValueList& operator=(const ValueList&) = delete;

  std::size_t size() const { return slots.size() - Gaps(); }
  bool empty() const { return size() == 0; }
  const_iterator begin() const { return {this, NextLive(0)}; }
  const_iterator end() const { return {this, slots.size()}; }
  // The value at `index` in order; walking the indexes upwards costs one step each.
  const StoredValue& operator[](std::size_t index) const;

  // Null or empty name: the default value.
  StoredValue* Find(LPCWSTR name);
  const StoredValue* Find(LPCWSTR name) const;
  // The name must not be present yet. Throws std::bad_alloc, and then adds nothing.
  StoredValue& Add(LPCWSTR name, DWORD type, const BYTE* data, std::size_t size);
  bool Remove(LPCWSTR name);
  void Clear();

 private:
  // A slot of the index: the folded name's hash and the value's position + 1
  // (0 for an empty slot).
  struct IndexSlot {
    std::uint32_t hash = 0;
    std::uint32_t position = 0;
  };
  // Kept only for a key with many values, or one that lost some: most keys
  // have a few values and pay nothing for this.
  struct Bookkeeping {
    std::vector<bool> removed;  // by position
    std::size_t gaps = 0;
    std::vector<IndexSlot> index;  // empty while the values are few
    // The last position operator[] returned; none while cursorIndex is -1.
    std::size_t cursorIndex = static_cast<std::size_t>(-1);
    std::size_t cursorPosition = 0;
  };

  std::size_t Gaps() const { return bookkeeping == nullptr ? 0 : bookkeeping->gaps; }
  bool IsRemoved(std::size_t position) const {
    return bookkeeping != nullptr && bookkeeping->gaps != 0 && bookkeeping->removed[position];
  }
  std::size_t NextLive(std::size_t position) const;
  std::size_t FindPosition(LPCWSTR name) const;  // slots.size() when missing
  void IndexValue(std::size_t position);
  void UnindexValue(std::size_t position);
  void RebuildIndex();
  void CloseGaps();

  CompactVector<StoredValue> slots;
  std::unique_ptr<Bookkeeping> bookkeeping;
};

}  // namespace platform::stand_in
