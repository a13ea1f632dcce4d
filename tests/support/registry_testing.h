#pragma once
// What tests and benchmarks ask of the stand-in registry: an in-memory store,
// keys that refuse access, a hidden RegDeleteKeyExW, and the count of open
// handles and of some calls. It reaches the stand-in through its seam
// (platform/posix/registry_seam.h), which only this installs. (Write-backs
// that fail, and the file-system calls of a write-back: file_system_calls.h.)

#include <cstddef>

#include "platform/platform.h"

namespace platform::registry_testing {

// From now on the store lives in memory only, starting empty: no file is read,
// locked or written. For unit tests, fuzzing and benchmarks. No key handle
// but the predefined roots may be open.
void UseInMemoryStore();

// From now on the store is the file the environment names (ZURREG_STORE, ...),
// read anew when the next session begins, as in the tool; an open session
// ends without writing its changes. No key handle may be open. A process
// forked while its session is open shares that session's lock: end it first.
void UseFileStore();

// Forgets every key below every root (in memory; a file-backed store writes
// the empty tree back when its session ends). Open handles to them see them
// as deleted.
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

// How often the calls that tell the two ways of deleting a key apart were
// made since the first function here was called.
struct CallCounts {
  std::size_t getModuleHandle = 0;
  std::size_t getProcAddress = 0;
  std::size_t regDeleteKeyEx = 0;
  std::size_t regDeleteKey = 0;
};
CallCounts RegistryCallCounts();

}  // namespace platform::registry_testing
