#pragma once
// A temporary buffer with storage inside the object for small requests and a
// heap block for larger ones. The heap block is freed with the buffer.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/exceptions.h"
#include "platform/memory.h"

template <std::size_t InsideBytes>
class CScratchBuffer {
 public:
  CScratchBuffer() = default;
  CScratchBuffer(const CScratchBuffer&) = delete;
  CScratchBuffer& operator=(const CScratchBuffer&) = delete;
  ~CScratchBuffer() { Release(); }

  // A block of at least `bytes` bytes. Raises the out-of-memory exception when
  // the heap refuses.
  void* Allocate(std::size_t bytes) {
    Release();
    if (bytes <= InsideBytes) return inside;
    heap = platform::HeapAllocate(bytes);
    if (heap == nullptr) ThrowHresult(E_OUTOFMEMORY);
    return heap;
  }

  // A block of at least `bytes` bytes that begins with the first `kept` bytes
  // of the current one, which it replaces. A heap block grows in place where
  // the heap can. Raises the out-of-memory exception when the heap refuses,
  // and the current block stays as it was.
  void* Grow(std::size_t bytes, std::size_t kept) {
    if (bytes <= InsideBytes) return heap != nullptr ? heap : inside;
    if (heap != nullptr) {
      void* larger = platform::HeapReallocate(heap, bytes);
      if (larger == nullptr) ThrowHresult(E_OUTOFMEMORY);
      heap = larger;
      return heap;
    }
    heap = platform::HeapAllocate(bytes);
    if (heap == nullptr) ThrowHresult(E_OUTOFMEMORY);
    std::memcpy(heap, inside, kept);
    return heap;
  }

  // Room for `units` UTF-16 units. Raises 0x80070216 when the size in bytes
  // does not fit in 32 bits.
  WCHAR* AllocateUnits(std::size_t units) {
    if (units > UINT32_MAX / sizeof(WCHAR)) {
      ThrowHresult(HRESULT_FROM_WIN32(platform::ERROR_ARITHMETIC_OVERFLOW));
    }
    return static_cast<WCHAR*>(Allocate(units * sizeof(WCHAR)));
  }

  bool UsesHeap() const { return heap != nullptr; }

  void Release() {
    platform::HeapRelease(heap);
    heap = nullptr;
  }

 private:
  alignas(std::max_align_t) unsigned char inside[InsideBytes];
  void* heap = nullptr;
};
