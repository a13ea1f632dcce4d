/*
 * Atomic counters shared by all threads track allocations and live blocks, and an armed target
 * number decides which allocation is told to fail.
 */
#include "platform/allocation_hook.h"

#include <atomic>

namespace platform::allocation_hook {
namespace {
std::atomic<std::uint64_t> totalAllocations{0};
std::atomic<std::uint64_t> failAt{0};  // 0: nothing fails
std::atomic<std::uint64_t> sinceArmed{0};
std::atomic<bool> failEveryLater{false};
std::atomic<std::int64_t> liveBlocks{0};
}  // namespace

void FailAllocationNumber(std::uint64_t n, bool failEveryAfter) {
  sinceArmed = 0;
  failEveryLater = failEveryAfter;
  // Stored last, since a nonzero target arms the hook: a thread that sees it also sees the count
  // restarted.
  failAt = n;
}

void FailEveryAllocation() { FailAllocationNumber(1, true); }

void StopFailing() {
  failAt = 0;
  failEveryLater = false;
}

std::uint64_t AllocationCount() { return totalAllocations; }

std::int64_t LiveBlockCount() { return liveBlocks; }

void NoteBlockObtained() { ++liveBlocks; }
void NoteBlockReleased() { --liveBlocks; }

bool ShouldFailNextAllocation() {
  ++totalAllocations;
  const std::uint64_t target = failAt;
  if (target == 0) return false;
  const std::uint64_t number = ++sinceArmed;
  // With a target of 3, calls 1 and 2 pass and 3 fails; 4 onward fail only if failEveryLater is
  // set.
  return number == target || (failEveryLater && number > target);
}

}  // namespace platform::allocation_hook
