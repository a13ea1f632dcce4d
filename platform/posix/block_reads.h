#pragma once
// Reading text 16 bytes at a time, past its end where that is harmless: a read
// that stays inside one page cannot fault, whatever lies after the text's
// terminator. The address sanitizer cannot know that those bytes are never
// used; a function that reads so is marked to be left alone by it.

#include <cstdint>

#if defined(__GNUC__) || defined(__clang__)
#define ZURREG_READS_PAST_END __attribute__((no_sanitize_address))
#else
#define ZURREG_READS_PAST_END
#endif

namespace platform::posix {

inline constexpr std::uintptr_t kBlockReadBytes = 16;

// Whether the 16 bytes from `at` lie in one page (of the smallest size there is).
inline bool BlockReadStaysInPage(const void* at) {
  constexpr std::uintptr_t kPageBytes = 4096;
  return (reinterpret_cast<std::uintptr_t>(at) & (kPageBytes - 1)) <= kPageBytes - kBlockReadBytes;
}

}  // namespace platform::posix
