#pragma once
// Lets tests and benchmarks count allocations and make them fail, so that
// out-of-memory paths are reachable. Shared by every platform.

#include <cstdint>

namespace platform::allocation_hook {

// Every allocation and reallocation from now on counts; the Nth one (1-based)
// fails, and so does every later one when failEveryAfter is set.
void FailAllocationNumber(std::uint64_t n, bool failEveryAfter = false);
void FailEveryAllocation();
void StopFailing();

// Allocations and reallocations made since the process started.
std::uint64_t AllocationCount();

// Blocks obtained and not yet released, so tests can see that nothing leaked.
std::int64_t LiveBlockCount();

// Called by the allocators: true when this allocation must fail.
bool ShouldFailNextAllocation();

// Called by the allocators when a new block was handed out and when a block
// was released (a reallocation that moves a block is neither).
void NoteBlockObtained();
void NoteBlockReleased();

}  // namespace platform::allocation_hook
