#include "platform/memory.h"

#include <cstdlib>

#include "platform/allocation_hook.h"

namespace platform {
namespace {

void* Allocate(SIZE_T bytes) {
  if (allocation_hook::ShouldFailNextAllocation()) return nullptr;
  return std::malloc(bytes == 0 ? 1 : bytes);
}

void* Reallocate(void* block, SIZE_T bytes) {
  if (allocation_hook::ShouldFailNextAllocation()) return nullptr;
  return std::realloc(block, bytes == 0 ? 1 : bytes);
}

}  // namespace

void* CoTaskMemAlloc(SIZE_T bytes) { return Allocate(bytes); }
void* CoTaskMemRealloc(void* block, SIZE_T bytes) { return Reallocate(block, bytes); }
void CoTaskMemFree(void* block) { std::free(block); }

void* HeapAllocate(SIZE_T bytes) { return Allocate(bytes); }
void* HeapReallocate(void* block, SIZE_T bytes) { return Reallocate(block, bytes); }
void HeapRelease(void* block) { std::free(block); }

}  // namespace platform
