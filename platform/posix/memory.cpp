/*
 * Both families of allocation calls run through the same three malloc-based helpers, which ask the
 * hook whether to fail and tell it of blocks gained and released.
 */
#include "platform/memory.h"

#include <cstdlib>

#include "platform/allocation_hook.h"

namespace platform {
namespace {

void* Allocate(SIZE_T bytes) {
  if (allocation_hook::ShouldFailNextAllocation()) return nullptr;
  void* block = std::malloc(bytes == 0 ? 1 : bytes);
  if (block != nullptr) allocation_hook::NoteBlockObtained();
  return block;
}

void* Reallocate(void* block, SIZE_T bytes) {
  if (allocation_hook::ShouldFailNextAllocation()) return nullptr;
  // Zero bytes could make realloc free the block and return null, as if it had failed.
  void* moved = std::realloc(block, bytes == 0 ? 1 : bytes);
  // A resized block was already noted, and Release notes it only once.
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
