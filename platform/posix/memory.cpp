#include "platform/memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

#include "platform/allocation_hook.h"

namespace platform {
namespace {

// A big block, such as the text of a large script, is backed by huge pages
// where the system offers them: filling it then costs a page fault per 2 MB
// instead of one per 4 KB, which made first touches a large part of a run.
constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
constexpr SIZE_T kHugeBlock = 4 * kHugePage;

void PreferHugePages(void* block, SIZE_T bytes) {
#ifdef MADV_HUGEPAGE
  if (block == nullptr || bytes < kHugeBlock) return;
  const std::uintptr_t start =
      (reinterpret_cast<std::uintptr_t>(block) + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(block) + bytes) & ~(kHugePage - 1);
  if (end > start) ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
  (void)block;
  (void)bytes;
#endif
}

void* Allocate(SIZE_T bytes) {
  if (allocation_hook::ShouldFailNextAllocation()) return nullptr;
  void* block = std::malloc(bytes == 0 ? 1 : bytes);
  if (block != nullptr) allocation_hook::NoteBlockObtained();
  PreferHugePages(block, bytes);
  return block;
}

void* Reallocate(void* block, SIZE_T bytes) {
  if (allocation_hook::ShouldFailNextAllocation()) return nullptr;
  void* moved = std::realloc(block, bytes == 0 ? 1 : bytes);
  if (moved != nullptr && block == nullptr) allocation_hook::NoteBlockObtained();
  PreferHugePages(moved, bytes);
  return moved;
}

void Release(void* block) {
  if (block == nullptr) return;
  allocation_hook::NoteBlockReleased();
  std::free(block);
}

}  // namespace

void* CoTaskMemAlloc(SIZE_T bytes) { return Allocate(bytes); }
void* CoTaskMemRealloc(void* block, SIZE_T bytes) { return Reallocate(block, bytes); }
void CoTaskMemFree(void* block) { Release(block); }

void* HeapAllocate(SIZE_T bytes) { return Allocate(bytes); }
void* HeapReallocate(void* block, SIZE_T bytes) { return Reallocate(block, bytes); }
void HeapRelease(void* block) { Release(block); }

}  // namespace platform
