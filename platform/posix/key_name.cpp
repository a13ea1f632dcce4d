/*
 * Builds, moves and frees key names, where the length alone tells whether the units lie inside the
 * record or on the heap.
 */
#include "platform/posix/key_name.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace platform::stand_in {

static_assert(sizeof(KeyName) == 32, "a key name takes no more room than a std::u16string");

KeyName::KeyName(std::u16string_view name) {
  if (name.size() > UINT16_MAX) throw std::bad_alloc();
  char16_t* units = inside;
  if (name.size() >= kInsideUnits) {
    units = new char16_t[name.size() + 1];
    std::memcpy(inside, &units, sizeof units);
  }
  std::copy(name.begin(), name.end(), units);
  units[name.size()] = 0;
  length = static_cast<std::uint16_t>(name.size());
}

KeyName::KeyName(KeyName&& other) noexcept : length(other.length) {
  std::memcpy(inside, other.inside, sizeof inside);
  // Zero length makes the source count as inside, so its destructor leaves the block to the new
  // owner.
  other.length = 0;
  other.inside[0] = 0;
}

KeyName::~KeyName() {
  if (UsesHeap()) delete[] HeapUnits();
}

}  // namespace platform::stand_in
