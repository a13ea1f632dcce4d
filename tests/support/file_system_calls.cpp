/*
 * Stands between the code under test and the system's fsync and renameat. Each wrapper passes the
 * call on, except that a file's fsync can be made to fail instead, and then hands a Call to
 * Record, which keeps it only while recording is on. One mutex guards the list, the flag and the
 * injected error, so the calls may come from several threads.
 */
#include "support/file_system_calls.h"

#include <sys/stat.h>

#include <cerrno>
#include <mutex>

// The system's own calls, which the linker's --wrap leaves under these names.
extern "C" int __real_fsync(int file);
extern "C" int __real_renameat(int fromFolder, const char* from, int toFolder, const char* to);

namespace {

std::mutex recordLock;
bool recording = false;
std::vector<file_system_calls::Call> calls;
int syncError = 0;

void Record(file_system_calls::Call call) {
  std::lock_guard lock(recordLock);
  if (recording) calls.push_back(std::move(call));
}

}  // namespace

extern "C" int __wrap_fsync(int file) {
  struct stat status {};
  const bool known = fstat(file, &status) == 0;
  file_system_calls::Call call;
  call.kind = file_system_calls::Call::Kind::kSync;
  call.device = status.st_dev;
  call.inode = status.st_ino;
  // When fstat fails the call counts as one on a file, so an injected error applies to it too.
  call.isFolder = known && S_ISDIR(status.st_mode);
  int error = 0;
  {
    // The lock ends with this block because Record takes the same mutex, which a thread must not
    // lock twice.
    std::lock_guard lock(recordLock);
    if (!call.isFolder) error = syncError;
  }
  if (error != 0) {
    errno = error;
    call.result = -1;
  } else {
    call.result = __real_fsync(file);
  }
  const int result = call.result;
  // Recording may allocate and so change errno; the caller has to see the value the sync left.
  const int saved = errno;
  Record(std::move(call));
  errno = saved;
  return result;
}

extern "C" int __wrap_renameat(int fromFolder, const char* from, int toFolder, const char* to) {
  const int result = __real_renameat(fromFolder, from, toFolder, to);
  // Saved before fstat, which can overwrite it.
  const int saved = errno;
  file_system_calls::Call call;
  call.kind = file_system_calls::Call::Kind::kRename;
  struct stat folder {};
  if (fstat(toFolder, &folder) == 0) {
    call.device = folder.st_dev;
    call.inode = folder.st_ino;
  }
  call.from = from;
  call.to = to;
  call.result = result;
  Record(std::move(call));
  errno = saved;
  return result;
}

namespace file_system_calls {

void StartRecording() {
  std::lock_guard lock(recordLock);
  calls.clear();
  recording = true;
}

std::vector<Call> Recorded() {
  std::lock_guard lock(recordLock);
  return calls;
}

}  // namespace file_system_calls

namespace platform::registry_testing {

void FailStoreWriteBacks(int error) {
  std::lock_guard lock(recordLock);
  syncError = error;
}

}  // namespace platform::registry_testing
