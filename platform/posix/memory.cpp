#include "platform/memory.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "platform/allocation_hook.h"

namespace platform {
namespace {

// Each time the C library grows the heap it asks for a margin more than it
// needs (128 KB). Where the address space is nearly used up, that margin is
// what refuses every allocation, even the few bytes the C++ runtime takes to
// throw std::bad_alloc (its own reserve for that is missing where the process
// started with too little): the process would end at once instead of failing
// the item that ran out. So once memory runs out the heap grows by what is
// needed alone. True when that was not so yet: then trying again may succeed.
bool GrowTheHeapByWhatIsNeeded() {
#if defined(M_TOP_PAD)
  static std::atomic<bool> done{false};
  if (done.exchange(true)) return false;
  mallopt(M_TOP_PAD, 0);
  return true;
#else
  return false;
#endif
}

// For `new`: the first allocation that fails is tried once more that way.
void OnFirstFailedNew() {
  std::set_new_handler(nullptr);
  GrowTheHeapByWhatIsNeeded();
}
[[maybe_unused]] const bool kNewHandlerSet = (std::set_new_handler(OnFirstFailedNew), true);

void* Allocate(SIZE_T bytes) {
  if (allocation_hook::ShouldFailNextAllocation()) return nullptr;
  void* block = std::malloc(bytes == 0 ? 1 : bytes);
  if (block == nullptr && GrowTheHeapByWhatIsNeeded()) block = std::malloc(bytes == 0 ? 1 : bytes);
  if (block != nullptr) allocation_hook::NoteBlockObtained();
  return block;
}

void* Reallocate(void* block, SIZE_T bytes) {
  if (allocation_hook::ShouldFailNextAllocation()) return nullptr;
  void* moved = std::realloc(block, bytes == 0 ? 1 : bytes);
  if (moved == nullptr && GrowTheHeapByWhatIsNeeded()) {
    moved = std::realloc(block, bytes == 0 ? 1 : bytes);
  }
  if (moved != nullptr && block == nullptr) allocation_hook::NoteBlockObtained();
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
