#pragma once
// The Windows counterpart of tests/support/heap_in_use.h, which reads glibc's heap
// statistics: bytes in use on the C runtime's heap, summed by walking it. The Windows
// compile of the unit tests finds this one first (cmake/windows_unit_tests.cmake).

#include <malloc.h>

#include <cstddef>

inline std::size_t HeapBytesInUse() {
  _HEAPINFO entry{};
  std::size_t used = 0;
  while (_heapwalk(&entry) == _HEAPOK) {
    if (entry._useflag == _USEDENTRY) used += entry._size;
  }
  return used;
}
