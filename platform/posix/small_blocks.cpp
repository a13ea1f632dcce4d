#include "platform/posix/small_blocks.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <thread>

// Its macros do nothing where the address sanitizer is not in use.
#include <sanitizer/asan_interface.h>

namespace platform::stand_in {
namespace {

constexpr std::size_t kChunkBytes = std::size_t{1} << 20;
constexpr std::size_t kSizes = kLargestSmallBlock / 8 + 1;

// A chunk begins with the previous chunk's address, so that every chunk
// stays reachable from `newest` and none is taken for a leak.
struct Chunk {
  Chunk* previous;
};

struct FreedBlock {
  FreedBlock* next;
};

struct SmallBlocks {
  std::atomic_flag busy;
  FreedBlock* freed[kSizes] = {};
  Chunk* newest = nullptr;
  std::byte* unused = nullptr;  // the newest chunk's part not handed out yet
  std::byte* end = nullptr;
  std::size_t taken = 0;  // blocks not given back
};

constinit SmallBlocks blocks;

// Held for a few instructions at a time; a waiter yields.
class BlocksLock {
 public:
  BlocksLock() {
    while (blocks.busy.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
  }
  ~BlocksLock() { blocks.busy.clear(std::memory_order_release); }
  BlocksLock(const BlocksLock&) = delete;
  BlocksLock& operator=(const BlocksLock&) = delete;
};

void MarkTaken(void* block, std::size_t size) { ASAN_UNPOISON_MEMORY_REGION(block, size); }
void MarkFree(void* block, std::size_t size) { ASAN_POISON_MEMORY_REGION(block, size); }

}  // namespace

void* TakeSmallBlock(std::size_t bytes) {
  const std::size_t size = SmallBlockSize(bytes);
  const BlocksLock lock;
  FreedBlock*& freed = blocks.freed[size / 8];
  if (freed != nullptr) {
    FreedBlock* block = freed;
    MarkTaken(block, size);
    freed = block->next;
    ++blocks.taken;
    return block;
  }
  if (blocks.unused == nullptr || static_cast<std::size_t>(blocks.end - blocks.unused) < size) {
    // What is left of the newest chunk is too small for this block and is
    // not used; at most one largest block a chunk.
    auto* chunk = static_cast<Chunk*>(std::malloc(kChunkBytes));
    if (chunk == nullptr) throw std::bad_alloc();
    chunk->previous = blocks.newest;
    blocks.newest = chunk;
    blocks.unused = reinterpret_cast<std::byte*>(chunk) + 16;
    blocks.end = reinterpret_cast<std::byte*>(chunk) + kChunkBytes;
    MarkFree(blocks.unused, static_cast<std::size_t>(blocks.end - blocks.unused));
  }
  std::byte* block = blocks.unused;
  blocks.unused += size;
  MarkTaken(block, size);
  ++blocks.taken;
  return block;
}

namespace {

// Once every block is back (a store cleared or replaced), the chunks go back
// to the heap but the newest, and blocks are handed out from its start again:
// in the order they are taken, as in a fresh process, not in the order in
// which the last store's keys freed them.
void StartAfresh() {
  for (Chunk* chunk = blocks.newest->previous; chunk != nullptr;) {
    Chunk* previous = chunk->previous;
    MarkTaken(chunk, kChunkBytes);
    std::free(chunk);
    chunk = previous;
  }
  blocks.newest->previous = nullptr;
  for (FreedBlock*& freed : blocks.freed) freed = nullptr;
  blocks.unused = reinterpret_cast<std::byte*>(blocks.newest) + 16;
  MarkFree(blocks.unused, static_cast<std::size_t>(blocks.end - blocks.unused));
}

}  // namespace

void GiveBackSmallBlock(void* block, std::size_t bytes) noexcept {
  if (block == nullptr) return;
  const std::size_t size = SmallBlockSize(bytes);
  const BlocksLock lock;
  auto* freed = static_cast<FreedBlock*>(block);
  freed->next = blocks.freed[size / 8];
  blocks.freed[size / 8] = freed;
  MarkFree(block, size);
  if (--blocks.taken == 0) StartAfresh();
}

}  // namespace platform::stand_in
