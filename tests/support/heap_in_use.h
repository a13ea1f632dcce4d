#pragma once
// Bytes the C runtime's heap holds for the process, so that a test can show
// that a failed operation left nothing allocated: compare before and after.
// Released blocks of up to about 1 KiB may stay cached for the thread and
// still count as in use, so measure only operations whose blocks are larger.

#include <malloc.h>

#include <cstddef>

inline std::size_t HeapBytesInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}
