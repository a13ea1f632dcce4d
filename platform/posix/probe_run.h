#pragma once
// The stand-in's hash tables use open addressing with linear probing, a power
// of two in size. Removing an entry must not leave a gap that ends a later
// entry's probe run early.

#include <cstddef>
#include <vector>

namespace platform::stand_in {

// Empties `hole` and moves later entries of its probe run back where their
// run needs them. `isEmpty(slot)` tells an empty slot, `homeOf(slot)` the
// position a slot's entry hashes to (before the table's mask); an empty slot
// is a value-initialised Slot.
template <typename Slot, typename IsEmpty, typename HomeOf>
void CloseProbeGap(std::vector<Slot>& slots, std::size_t hole, IsEmpty isEmpty, HomeOf homeOf) {
  const std::size_t mask = slots.size() - 1;
  for (std::size_t later = (hole + 1) & mask; !isEmpty(slots[later]); later = (later + 1) & mask) {
    const std::size_t home = static_cast<std::size_t>(homeOf(slots[later])) & mask;
    const bool reachableFromHome =
        hole <= later ? (hole < home && home <= later) : (hole < home || home <= later);
    if (!reachableFromHome) {
      slots[hole] = slots[later];
      hole = later;
    }
  }
  slots[hole] = Slot{};
}

}  // namespace platform::stand_in
