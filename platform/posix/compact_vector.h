#pragma once
// A vector that counts in 32 bits: 16 bytes where std::vector takes 24, for a
// container that every key of the stand-in registry holds. It grows as
// std::vector does (to a given capacity, else doubling), and gives the same
// guarantee when an element's construction throws: the vector stays as it was.
// T must be movable without throwing.

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

namespace platform::stand_in {

template <typename T>
class CompactVector {
  static_assert(std::is_nothrow_move_constructible_v<T>);

 public:
  CompactVector() = default;
  CompactVector(const CompactVector&) = delete;
  CompactVector& operator=(const CompactVector&) = delete;
  ~CompactVector() { Free(); }

  std::size_t size() const { return count; }
  std::size_t capacity() const { return room; }
  bool empty() const { return count == 0; }

  T* begin() { return items; }
  T* end() { return items + count; }
  const T* begin() const { return items; }
  const T* end() const { return items + count; }
  T& operator[](std::size_t index) { return items[index]; }
  const T& operator[](std::size_t index) const { return items[index]; }
  T& back() { return items[count - 1]; }

  // Throws std::bad_alloc, and then keeps what it had.
  void reserve(std::size_t wanted) {
    if (wanted > room) MoveTo(Allocate(wanted), wanted);
  }

  template <typename... Arguments>
  T& emplace_back(Arguments&&... arguments) {
    if (count < room) {
      new (items + count) T(std::forward<Arguments>(arguments)...);
    } else {
      const std::size_t grown = room == 0 ? 1 : 2 * std::size_t{room};
      T* fresh = Allocate(grown);
      try {
        new (fresh + count) T(std::forward<Arguments>(arguments)...);
      } catch (...) {
        ::operator delete(fresh);
        throw;
      }
      MoveTo(fresh, grown);
    }
    return items[count++];
  }

  void pop_back() { items[--count].~T(); }

  // Removes the element at `position`, keeping the order of the rest.
  void erase(T* position) {
    for (T* next = position + 1; next != end(); ++position, ++next) *position = std::move(*next);
    pop_back();
  }

  // Keeps the first `kept` elements; the vector never grows here.
  void truncate(std::size_t kept) {
    while (count > kept) pop_back();
  }

  void clear() { truncate(0); }

  // Frees the spare room, or keeps it when no smaller block is to be had.
  void shrink_to_fit() noexcept {
    if (room == count) return;
    if (count == 0) {
      Free();
      return;
    }
    T* fresh = static_cast<T*>(::operator new(count * sizeof(T), std::nothrow));
    if (fresh != nullptr) MoveTo(fresh, count);
  }

 private:
  static T* Allocate(std::size_t wanted) {
    if (wanted > UINT32_MAX) throw std::bad_alloc();
    return static_cast<T*>(::operator new(wanted * sizeof(T)));
  }

  // Moves the elements into `fresh`, which has room for `freshRoom`.
  void MoveTo(T* fresh, std::size_t freshRoom) {
    for (std::uint32_t i = 0; i < count; ++i) {
      new (fresh + i) T(std::move(items[i]));
      items[i].~T();
    }
    ::operator delete(items);
    items = fresh;
    room = static_cast<std::uint32_t>(freshRoom);
  }

  void Free() {
    clear();
    ::operator delete(items);
    items = nullptr;
    room = 0;
  }

  T* items = nullptr;
  std::uint32_t count = 0;
  std::uint32_t room = 0;
};

}  // namespace platform::stand_in
