#include "platform/memory.h"

#include <cstdlib>

#include "platform/allocation_hook.h"
#include "platform/win32/system_api.h"

namespace platform {

// A zero size asks for one byte: the system's reallocators free the block and give null
// for zero, which the callers would take for a refusal.
namespace {
SIZE_T AtLeastOne(SIZE_T bytes) { return bytes == 0 ? 1 : bytes; }
}  // namespace

void* CoTaskMemAlloc(SIZE_T bytes) {
  if (allocation_hook::ShouldFailNextAllocation()) return nullptr;
  return ::CoTaskMemAlloc(AtLeastOne(bytes));
}

void* CoTaskMemRealloc(void* block, SIZE_T bytes) {
  if (allocation_hook::ShouldFailNextAllocation()) return nullptr;
  return ::CoTaskMemRealloc(block, AtLeastOne(bytes));
}

void CoTaskMemFree(void* block) { ::CoTaskMemFree(block); }

void* HeapAllocate(SIZE_T bytes) {
  if (allocation_hook::ShouldFailNextAllocation()) return nullptr;
  return std::malloc(AtLeastOne(bytes));
}

void* HeapReallocate(void* block, SIZE_T bytes) {
  if (allocation_hook::ShouldFailNextAllocation()) return nullptr;
  return std::realloc(block, AtLeastOne(bytes));
}

void HeapRelease(void* block) { std::free(block); }

}  // namespace platform
