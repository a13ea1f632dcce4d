#include "platform/posix/huge_pages.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

namespace platform::posix {
namespace {

constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
constexpr std::size_t kHugeBlock = 4 * kHugePage;
// How far the heap grows at a time once it is marked: room for many keys, in
// address space only until it is touched.
constexpr int kHeapStep = 64 << 20;
// The allocator's own upper bound for its mmap threshold on 64-bit systems.
constexpr int kLargestHeapBlock = 32 << 20;

std::uintptr_t RoundUp(std::uintptr_t address) {
  return (address + kHugePage - 1) & ~(kHugePage - 1);
}
std::uintptr_t RoundDown(std::uintptr_t address) { return address & ~(kHugePage - 1); }

void Advise(std::uintptr_t start, std::uintptr_t end) {
#ifdef MADV_HUGEPAGE
  start = RoundUp(start);
  end = RoundDown(end);
  if (end > start) ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
  (void)start;
  (void)end;
#endif
}

}  // namespace

void PreferHugePages(void* block, std::size_t bytes) {
  if (block == nullptr || bytes < kHugeBlock) return;
  const auto start = reinterpret_cast<std::uintptr_t>(block);
  Advise(start, start + bytes);
}

void PreferHugePagesAsTheHeapGrows() {
  static std::atomic<std::uintptr_t> marked{0};
  void* const end = ::sbrk(0);
  if (end == reinterpret_cast<void*>(-1)) return;
  const auto top = reinterpret_cast<std::uintptr_t>(end);
  std::uintptr_t from = marked.load(std::memory_order_relaxed);
  if (from != 0 && top < from) {
    // The heap gave memory back: what it grows into again is new to mark.
    marked.compare_exchange_strong(from, top);
    return;
  }
  if (from != 0 && top < from + kHugePage) return;
  if (!marked.compare_exchange_strong(from, top)) return;  // another thread does it
  if (from == 0) {
    // The first time: from now on the heap grows in large steps, each marked
    // here before the allocator hands most of it out. Setting one of these
    // stops the allocator from raising its mmap threshold by itself, so the
    // threshold is set to the highest it would reach: blocks below it come
    // from the heap and are used again, not mapped afresh each time.
    ::mallopt(M_MMAP_THRESHOLD, kLargestHeapBlock);
    ::mallopt(M_TOP_PAD, kHeapStep);
    return;
  }
  Advise(from, top);
}

}  // namespace platform::posix
