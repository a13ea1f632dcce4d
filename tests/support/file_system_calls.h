#pragma once
// The file-system calls of a store write-back as the system gets them, seen
// from outside the code that makes them: the unit tests' build wraps fsync
// and renameat (tests/CMakeLists.txt links them through file_system_calls.cpp),
// so that a test sees which file reached the disk before which rename, and
// can make a disk look full.

#include <sys/types.h>

#include <string>
#include <vector>

namespace file_system_calls {

struct Call {
  enum class Kind { kSync, kRename } kind = Kind::kSync;
  // kSync: the file or folder synced, and whether it was a folder; kRename:
  // the folder renamed into.
  dev_t device = 0;
  ino_t inode = 0;
  bool isFolder = false;
  // kRename: the names, within their folders.
  std::string from;
  std::string to;
  int result = 0;  // the call's: 0 or -1
};

// From now on the calls are recorded, the earlier ones forgotten.
void StartRecording();
std::vector<Call> Recorded();

}  // namespace file_system_calls

namespace platform::registry_testing {

// Every fsync of a file (not a folder) fails with this errno value from now
// on, so that every write-back of the store file fails (ENOSPC: a full disk);
// 0 lets them succeed again.
void FailStoreWriteBacks(int error);

}  // namespace platform::registry_testing
