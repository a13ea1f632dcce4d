#include "platform/posix/record_pool.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZURREG_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ZURREG_ADDRESS_SANITIZER 1
#endif
#ifdef ZURREG_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#endif

namespace platform::stand_in {
namespace {

// As many records as a run can want: address space only, and where a system
// allows less, as much as it allows.
constexpr std::uint32_t kMostRecords = std::uint32_t{1} << 28;
constexpr std::uint32_t kFewestRecords = std::uint32_t{1} << 20;
// Memory is made usable in steps of whole huge pages, so that the system can
// fill it with them (the reservation starts on a page, not on a huge page:
// the system uses huge pages for the whole ones inside each step).
constexpr std::size_t kCommitStep = std::size_t{8} << 20;

}  // namespace

void RecordRange::Reserve() {
  for (std::uint32_t records = kMostRecords; records >= kFewestRecords; records /= 2) {
    const std::size_t bytes = std::size_t{records} * recordBytes;
    void* reserved =
        ::mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (reserved == MAP_FAILED) continue;
#ifdef ZURREG_ADDRESS_SANITIZER
    // Records hold the only pointers to their names' and values' blocks.
    __lsan_register_root_region(reserved, bytes);
#endif
    base = static_cast<char*>(reserved);
    capacity = records;
    nextUnused = 1;  // number 0 stands for no record
    return;
  }
  throw std::bad_alloc();
}

void RecordRange::Commit(std::size_t endBytes) {
  if (endBytes <= committedBytes) return;
  std::size_t end = (endBytes + kCommitStep - 1) / kCommitStep * kCommitStep;
  end = std::min(end, std::size_t{capacity} * recordBytes);
  if (::mprotect(base + committedBytes, end - committedBytes, PROT_READ | PROT_WRITE) != 0) {
    throw std::bad_alloc();
  }
#ifdef MADV_HUGEPAGE
  // Huge pages once the records fill more than a step: a small run keeps to
  // the few small pages it touches.
  if (committedBytes != 0) ::madvise(base + committedBytes, end - committedBytes, MADV_HUGEPAGE);
#endif
  committedBytes = end;
}

std::uint32_t RecordRange::TakeChunk() {
  std::lock_guard<std::mutex> lock(mutex);
  if (givenBack != 0) {
    const std::uint32_t first = givenBack;
    MarkTaken(first);
    std::memcpy(&givenBack, Record(first), sizeof givenBack);
#ifdef ZURREG_ADDRESS_SANITIZER
    ASAN_UNPOISON_MEMORY_REGION(Record(first), std::size_t{kChunkRecords} * recordBytes);
#endif
    return first;
  }
  if (base == nullptr) Reserve();
  if (capacity - nextUnused < kChunkRecords) throw std::bad_alloc();
  const std::uint32_t first = nextUnused;
  Commit(std::size_t{first + kChunkRecords} * recordBytes);
  nextUnused += kChunkRecords;
  return first;
}

void RecordRange::GiveBackChunk(std::uint32_t first) {
  std::lock_guard<std::mutex> lock(mutex);
  MarkTaken(first);
  std::memcpy(Record(first), &givenBack, sizeof givenBack);
  givenBack = first;
}

void RecordRange::MarkFree(std::uint32_t number) const {
#ifdef ZURREG_ADDRESS_SANITIZER
  ASAN_POISON_MEMORY_REGION(Record(number), recordBytes);
#else
  (void)number;
#endif
}

void RecordRange::MarkTaken(std::uint32_t number) const {
#ifdef ZURREG_ADDRESS_SANITIZER
  ASAN_UNPOISON_MEMORY_REGION(Record(number), recordBytes);
#else
  (void)number;
#endif
}

}  // namespace platform::stand_in
