#pragma once
// Small heap blocks for the stand-in's keys, whose value blocks are many and
// mostly of a few sizes: blocks in steps of 8 bytes, carved from large chunks
// without a header of their own, and a freed block kept for the next of its
// size. A million keys' values take a fifth less room and come faster than
// from the C library's heap. Once every block is back, the chunks go back to
// the heap.

#include <cstddef>

namespace platform::stand_in {

inline constexpr std::size_t kLargestSmallBlock = 2048;

// The bytes a block for `bytes` takes, at least 8.
constexpr std::size_t SmallBlockSize(std::size_t bytes) {
  return bytes <= 8 ? 8 : (bytes + 7) & ~std::size_t{7};
}

// A block of SmallBlockSize(bytes) bytes, `bytes` at most kLargestSmallBlock,
// aligned to 8. Throws std::bad_alloc. Safe from any thread.
void* TakeSmallBlock(std::size_t bytes);
// `bytes` as the block was taken with.
void GiveBackSmallBlock(void* block, std::size_t bytes) noexcept;

}  // namespace platform::stand_in
