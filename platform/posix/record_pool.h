#pragma once
// Records of one fixed size, numbered by 32 bits: the process reserves one
// address range for them at first use, so that a record's number is its
// place in that range and a link between records takes 4 bytes instead of a
// pointer's 8. Each pool takes the range in chunks of many records, reuses
// the records it frees, and gives its chunks back when it goes; a pool can
// take over another's chunks, records and all.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <new>
#include <span>
#include <utility>
#include <vector>

namespace platform::stand_in {

// The address range behind every pool of one record size. Constant
// initialised and never destroyed, so that it outlives every pool.
class RecordRange {
 public:
  static constexpr std::uint32_t kChunkRecords = 4096;

  constexpr explicit RecordRange(std::size_t recordBytes) : recordBytes(recordBytes) {}
  RecordRange(const RecordRange&) = delete;
  RecordRange& operator=(const RecordRange&) = delete;

  // The number of a chunk's first record, never 0; throws std::bad_alloc.
  std::uint32_t TakeChunk();
  // Its records must all be free.
  void GiveBackChunk(std::uint32_t first);

  char* Record(std::uint32_t number) const { return base + std::size_t{number} * recordBytes; }

  // A freed record is unusable to the address sanitizer, where there is one.
  void MarkFree(std::uint32_t number) const;
  void MarkTaken(std::uint32_t number) const;

 private:
  void Reserve();
  void Commit(std::size_t endBytes);

  const std::size_t recordBytes;
  char* base = nullptr;            // set once, by the first TakeChunk
  std::uint32_t capacity = 0;      // records the reservation holds
  std::uint32_t nextUnused = 0;    // the first record no chunk has had yet
  std::size_t committedBytes = 0;  // from base on, readable and writable
  std::uint32_t givenBack = 0;     // a chunk given back, 0 for none; its first
                                   // record holds the next one's number
  std::mutex mutex;
};

template <typename Record>
class RecordPool {
 public:
  RecordPool() = default;
  RecordPool(RecordPool&& other) noexcept
      : chunks(std::move(other.chunks)), freed(other.freed), unused(std::move(other.unused)) {
    other.chunks.clear();
    other.freed = 0;
    other.unused.clear();
  }
  RecordPool& operator=(RecordPool&&) = delete;
  RecordPool(const RecordPool&) = delete;
  RecordPool& operator=(const RecordPool&) = delete;
  // Records still taken are not destroyed: their owner frees them first.
  ~RecordPool() {
    for (const std::uint32_t first : chunks) range.GiveBackChunk(first);
  }

  // The record numbered `number`, which is not 0.
  static Record& At(std::uint32_t number) {
    return *std::launder(reinterpret_cast<Record*>(range.Record(number)));
  }
  static std::uint32_t NumberOf(const Record& record) {
    return static_cast<std::uint32_t>((reinterpret_cast<const char*>(&record) - range.Record(0)) /
                                      sizeof(Record));
  }

  // Throws std::bad_alloc, or what Record's constructor throws, and then
  // takes nothing.
  template <typename... Arguments>
  Record& Take(Arguments&&... arguments) {
    if (freed == 0 && unused.empty()) TakeChunk();
    const std::uint32_t number = freed != 0 ? freed : unused.back().first;
    range.MarkTaken(number);
    const std::uint32_t nextFreed = freed != 0 ? FreeLink(number) : 0;
    Record* record;
    try {
      record = new (range.Record(number)) Record(std::forward<Arguments>(arguments)...);
    } catch (...) {
      if (freed != 0) FreeLink(number) = nextFreed;
      range.MarkFree(number);
      throw;
    }
    if (freed != 0) {
      freed = nextFreed;
    } else if (++unused.back().first == unused.back().second) {
      unused.pop_back();
    }
    return *record;
  }

  void Free(Record& record) {
    const std::uint32_t number = NumberOf(record);
    record.~Record();
    FreeLink(number) = freed;
    freed = number;
    range.MarkFree(number);
  }

  // Every record but those numbered in `live` is free: the next ones are
  // taken from the lowest number up, as in a fresh pool, instead of in the
  // order they were freed, which would scatter records taken one after
  // another over the memory. Throws std::bad_alloc, and then changes nothing.
  void ReuseInOrder(std::span<const std::uint32_t> live) {
    std::vector<std::uint32_t> kept(live.begin(), live.end());
    std::vector<std::uint32_t> firsts(chunks);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;
    runs.reserve(chunks.size() + kept.size());
    std::sort(kept.begin(), kept.end(), std::greater<>());
    std::sort(firsts.begin(), firsts.end(), std::greater<>());
    // From the highest number down, so that the lowest run is taken first.
    auto next = kept.begin();
    for (const std::uint32_t first : firsts) {
      std::uint32_t end = first + RecordRange::kChunkRecords;
      for (; next != kept.end() && *next >= first; ++next) {
        if (*next + 1 < end) runs.emplace_back(*next + 1, end);
        end = *next;
      }
      if (first < end) runs.emplace_back(first, end);
    }
    freed = 0;
    unused.swap(runs);
  }

  // Takes over every chunk of `other`, with the records taken from it and
  // those it has not used yet; `other` is left empty.
  void Adopt(RecordPool&& other) {
    chunks.reserve(chunks.size() + other.chunks.size());
    unused.reserve(unused.size() + other.unused.size());
    chunks.insert(chunks.end(), other.chunks.begin(), other.chunks.end());
    unused.insert(unused.begin(), other.unused.begin(), other.unused.end());
    other.chunks.clear();
    other.unused.clear();
    while (other.freed != 0) {
      const std::uint32_t number = other.freed;
      range.MarkTaken(number);
      other.freed = FreeLink(number);
      FreeLink(number) = freed;
      freed = number;
      range.MarkFree(number);
    }
  }

 private:
  static_assert(sizeof(Record) >= sizeof(std::uint32_t));
  static_assert(alignof(Record) <= 16);

  void TakeChunk() {
    // Grown by half again, not by one, so that many chunks are not copied
    // over and over.
    if (chunks.size() == chunks.capacity()) chunks.reserve(chunks.size() + chunks.size() / 2 + 1);
    unused.reserve(1);
    const std::uint32_t first = range.TakeChunk();
    chunks.push_back(first);
    unused.emplace_back(first, first + RecordRange::kChunkRecords);
  }

  // A freed record holds the number of the one freed before it.
  static std::uint32_t& FreeLink(std::uint32_t number) {
    return *reinterpret_cast<std::uint32_t*>(range.Record(number));
  }

  static constinit inline RecordRange range{sizeof(Record)};

  std::vector<std::uint32_t> chunks;
  std::uint32_t freed = 0;  // the last record freed, 0 for none
  // Runs of records never taken yet, [first, end); taken from the back.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> unused;
};

}  // namespace platform::stand_in
