#pragma once
// Test hooks of the stand-in registry. Tests and benchmarks only; the tool
// itself never calls these.

#include <cstddef>

#include "platform/platform.h"

namespace platform::registry_testing {

// From now on the store lives in memory only, starting empty: no file is read,
// locked or written. For unit tests, fuzzing and benchmarks.
void UseInMemoryStore();

// Forgets every key below every root (in memory; a file-backed store writes
// the empty tree back at the next release).
void ResetStore();

// Makes opens of the key at `path` below `root` fail with ERROR_ACCESS_DENIED:
// for reading (any access with read rights), for writing (any access with write
// rights; such a key also refuses its deletion), or neither again.
enum class Refusal { kNone, kRead, kWrite, kReadAndWrite };
void SetKeyRefusal(HKEY root, LPCWSTR path, Refusal refusal);

// Makes GetProcAddress find no RegDeleteKeyExW, so RegDeleteKeyW serves.
void HideRegDeleteKeyEx(bool hidden);

// Key handles open now, the predefined roots not counted.
std::size_t OpenHandleCount();

}  // namespace platform::registry_testing
