#pragma once
// Heap and COM task allocator. Every allocation of the tool goes through these
// functions, so tests can make the Nth one fail (see platform/allocation_hook.h).

#include "platform/platform.h"

namespace platform {

void* CoTaskMemAlloc(SIZE_T bytes);
void* CoTaskMemRealloc(void* block, SIZE_T bytes);
void CoTaskMemFree(void* block);

// The runtime's heap: malloc, realloc and free.
void* HeapAllocate(SIZE_T bytes);
void* HeapReallocate(void* block, SIZE_T bytes);
void HeapRelease(void* block);

}  // namespace platform
