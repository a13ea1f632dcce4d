#pragma once
// Reading text in whole blocks of a few units: a block may reach past the
// text's terminating NUL, which is harmless while the block stays inside the
// page that holds its first byte, since a read within a mapped page cannot
// fault. The address sanitizer cannot know that the bytes past the NUL are
// never used, so a function that reads so is marked to be left alone by it;
// in that build it is not inlined either, so that the mark holds in every
// caller.

#include <cstddef>
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
#define ZURREG_READS_PAST_END __attribute__((no_sanitize_address, noinline))
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZURREG_READS_PAST_END __attribute__((no_sanitize_address, noinline))
#endif
#endif
#ifndef ZURREG_READS_PAST_END
#define ZURREG_READS_PAST_END
#endif

namespace platform {

inline constexpr std::uintptr_t kSmallestPageBytes = 4096;

// What one SSE2 load reads: 16 bytes, eight UTF-16 units.
inline constexpr std::size_t kBlockReadBytes = 16;

// True when `bytes` bytes from `address` lie in one page.
inline bool BlockStaysInPage(const void* address, std::size_t bytes) {
  return (reinterpret_cast<std::uintptr_t>(address) & (kSmallestPageBytes - 1)) <=
         kSmallestPageBytes - bytes;
}

}  // namespace platform
