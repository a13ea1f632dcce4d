#pragma once
// Huge pages for the memory a large run fills: where the system offers them,
// filling memory costs a page fault per 2 MB instead of one per 4 KB, and
// those faults were a large part of a run over a big script.

#include <cstddef>

namespace platform::posix {

// For one big block of its own (the text of a large script).
void PreferHugePages(void* block, std::size_t bytes);

// For the heap that the store's keys and values grow into: called as the
// tree grows, it lets the heap grow in large steps and marks each new step
// before most of it is touched. Cheap when the heap has not grown.
void PreferHugePagesAsTheHeapGrows();

}  // namespace platform::posix
