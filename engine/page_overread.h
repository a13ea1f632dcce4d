#pragma once
// Reading text in whole blocks: a block of a few units read wherever it starts
// may reach past the text's NUL, which is harmless as long as it stays in the
// page that holds its first unit.

#include <cstddef>
#include <cstdint>

// The address sanitizer cannot know that such a read is harmless, and is
// told to leave the functions that read so alone; they are not inlined in
// that build.
#if defined(__SANITIZE_ADDRESS__)
#define ZURREG_BLOCK_OVERREAD __attribute__((no_sanitize_address, noinline))
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZURREG_BLOCK_OVERREAD __attribute__((no_sanitize_address, noinline))
#endif
#endif
#ifndef ZURREG_BLOCK_OVERREAD
#define ZURREG_BLOCK_OVERREAD
#endif

inline constexpr std::uintptr_t kSmallestPageBytes = 4096;

// True when `bytes` bytes from `address` lie in one page.
inline bool BlockStaysInPage(const void* address, std::size_t bytes) {
  return (reinterpret_cast<std::uintptr_t>(address) & (kSmallestPageBytes - 1)) <=
         kSmallestPageBytes - bytes;
}
