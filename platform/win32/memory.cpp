#include "platform/memory.h"

#include <cstdlib>

#include "platform/allocation_hook.h"
#include "platform/win32/system_api.h"

namespace platform {
namespace {

// A zero size asks for one byte: the system's reallocators free the block and give null
// for zero, which the callers would take for a refusal.
SIZE_T AtLeastOne(SIZE_T bytes) { return bytes == 0 ? 1 : bytes; }

// The hook counts and may refuse; then the system's allocator serves.
template <typename SystemAllocate>
void* Allocate(SIZE_T bytes, SystemAllocate systemAllocate) {
  if (allocation_hook::ShouldFailNextAllocation()) return nullptr;
  void* block = systemAllocate(AtLeastOne(bytes));
  if (block != nullptr) allocation_hook::NoteBlockObtained();
  return block;
}

template <typename SystemReallocate>
void* Reallocate(void* block, SIZE_T bytes, SystemReallocate systemReallocate) {
  if (allocation_hook::ShouldFailNextAllocation()) return nullptr;
  void* moved = systemReallocate(block, AtLeastOne(bytes));
  if (moved != nullptr && block == nullptr) allocation_hook::NoteBlockObtained();
  return moved;
}

template <typename SystemRelease>
void Release(void* block, SystemRelease systemRelease) {
  if (block == nullptr) return;
  allocation_hook::NoteBlockReleased();
  systemRelease(block);
}

}  // namespace

void* CoTaskMemAlloc(SIZE_T bytes) { return Allocate(bytes, ::CoTaskMemAlloc); }
void* CoTaskMemRealloc(void* block, SIZE_T bytes) {
  return Reallocate(block, bytes, ::CoTaskMemRealloc);
}
void CoTaskMemFree(void* block) { Release(block, ::CoTaskMemFree); }

void* HeapAllocate(SIZE_T bytes) { return Allocate(bytes, std::malloc); }
void* HeapReallocate(void* block, SIZE_T bytes) { return Reallocate(block, bytes, std::realloc); }
void HeapRelease(void* block) { Release(block, std::free); }

}  // namespace platform
