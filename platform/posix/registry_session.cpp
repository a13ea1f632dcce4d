#include "platform/posix/registry_session.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "platform/posix/registry_store_folder.h"

namespace platform::stand_in {
namespace {

// The statuses a registry call gives when the store cannot be reached. Not
// the file functions' map (posix/errno_codes.h): a registry call reports a
// missing or unreachable store as the registry does, e.g. ERROR_PATH_NOT_FOUND
// for a missing folder and ERROR_ACCESS_DENIED for a read-only one.
LONG StatusFromErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EISDIR:
    case EPERM:
    case EROFS:
      return ERROR_ACCESS_DENIED;
    case ENOSPC:
    case EDQUOT:
      return ERROR_DISK_FULL;
    case ENOMEM:
      return ERROR_OUTOFMEMORY;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    default:
      return ERROR_GEN_FAILURE;
  }
}

// Reads the open file to its end, also past the size it had when opened.
std::ptrdiff_t ReadSome(int file, char* buffer, std::size_t capacity) {
  for (;;) {
    const ssize_t got = read(file, buffer, capacity);
    if (got >= 0 || errno != EINTR) return got;
  }
}

}  // namespace

std::string StoreFilePath() {
  const char* store = std::getenv("ZURREG_STORE");
  if (store != nullptr && *store != 0) return store;
  // A relative XDG_STATE_HOME is to be ignored.
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') return std::string(state) + "/zurreg/registry.reg";
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != 0) return std::string(home) + "/.local/state/zurreg/registry.reg";
  return {};
}

bool StoreSession::FileIdentity::operator==(const FileIdentity& other) const {
  return exists == other.exists &&
         (!exists ||
          (device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
           changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec));
}

StoreSession::FileIdentity StoreSession::IdentityOf(const struct stat& status) {
  FileIdentity identity;
  identity.exists = true;
  identity.device = status.st_dev;
  identity.inode = status.st_ino;
  identity.size = status.st_size;
  identity.modified = status.st_mtim;
  identity.changed = status.st_ctim;
  return identity;
}

void StoreSession::KeepInMemory(KeyTree& tree) {
  Unlock();
  mode = RegistrySessionMode::kReadWrite;
  inMemory = true;
  loaded = false;
  tree.Clear();
  tree.MarkSaved();
}

void StoreSession::UseFile() {
  Unlock();
  mode = RegistrySessionMode::kReadWrite;
  inMemory = false;
  loaded = false;
}

LONG StoreSession::BeginIn(RegistrySessionMode newMode, KeyTree& tree) {
  if (newMode != mode) {
    if (const int error = End(tree); error != 0) return StatusFromErrno(error);
    mode = newMode;
  }
  return Begin(tree);
}

LONG StoreSession::BeginFromFile(KeyTree& tree) {
  if (state == State::kUnreadable) return ERROR_BADDB;
  if (const LONG status = OpenFolder(); status != ERROR_SUCCESS) return status;
  if (!IsReadOnly()) {
    if (const LONG status = Lock(); status != ERROR_SUCCESS) return status;
  }
  const LONG status = LoadIfChanged(tree);
  if (status == ERROR_BADDB) {
    state = State::kUnreadable;
    return status;
  }
  if (status != ERROR_SUCCESS) {
    Unlock();
    return status;
  }
  if (!IsReadOnly()) folder.RemoveStaleTemporaryFiles();
  state = State::kOpen;
  return ERROR_SUCCESS;
}

// Opens the folder of the store's file, behind its links, making it first when
// it is missing (unless the session is read-only: then a missing folder is a
// missing store, which leaves `folder` closed).
LONG StoreSession::OpenFolder() {
  std::string refusal;
  int error = 0;
  try {
    std::string current = StoreFilePath();
    if (current.empty()) return ERROR_PATH_NOT_FOUND;
    if (current != path) {
      path = std::move(current);
      loaded = false;
    }
    error =
        folder.Open(path, IsReadOnly() ? MissingFolders::kLeave : MissingFolders::kMake, refusal);
    if (error == 0 && folder.StorePath() != target) {
      target = folder.StorePath();
      loaded = false;
    }
  } catch (const std::bad_alloc&) {
    folder.Close();
    return ERROR_OUTOFMEMORY;
  }
  if (error == kStoreRefused) return Refuse(refusal);
  if (error == 0 || (IsReadOnly() && error == ENOENT)) return ERROR_SUCCESS;
  if (error == ELOOP) return Refuse(std::strerror(error));  // links that go round
  if (!IsReadOnly()) return StatusFromErrno(error);
  return Refuse(std::strerror(error));
}

// Opens and locks the lock file beside the store's file (behind its links,
// so that every name of one store shares its lock); waits while another
// process holds the lock.
LONG StoreSession::Lock() {
  std::string refusal;
  int error = 0;
  try {
    error = folder.OpenLockFile(lockFile, refusal);
  } catch (const std::bad_alloc&) {
    error = ENOMEM;
  }
  if (error == kStoreRefused) return Refuse(refusal);
  if (error != 0) {
    Unlock();
    return StatusFromErrno(error);
  }
  while (flock(lockFile, LOCK_EX) != 0) {
    if (errno != EINTR) {
      const int error = errno;
      Unlock();
      return StatusFromErrno(error);
    }
  }
  return ERROR_SUCCESS;
}

// A store refused or out of reach: named with the reason, and the session fails every call
// until its end, as for a store that cannot be read.
LONG StoreSession::Refuse(const std::string& reason) {
  ReportUnreadable(reason);
  state = State::kUnreadable;
  return ERROR_BADDB;
}

LONG StoreSession::LoadIfChanged(KeyTree& tree) {
  const int file = folder.IsOpen() ? folder.OpenStoreFile() : -1;
  if (file < 0 && (!folder.IsOpen() || errno == ENOENT)) {
    if (!loaded || identity.exists) {
      tree.Clear();
      tree.MarkSaved();
    }
    identity = FileIdentity();
    form = StoreFileForm::kUtf8;
    loaded = true;
    return ERROR_SUCCESS;
  }
  if (file < 0) {
    // Not a link when its folder was opened: one put there since is not followed.
    ReportUnreadable(errno == ELOOP ? "it became a symbolic link while it was opened"
                                    : std::strerror(errno));
    return ERROR_BADDB;
  }
  struct stat status;
  if (fstat(file, &status) == 0 && loaded && IdentityOf(status) == identity) {
    close(file);
    return ERROR_SUCCESS;
  }
  loaded = false;
  int readError = 0;
  StoreTextReading reading;
  bool read = false;
  try {
    // Parsed as it is read, so that the file's text is never held whole.
    KeyTree fresh;
    if (fstat(file, &status) != 0) {
      readError = errno;
    } else if (!S_ISREG(status.st_mode)) {
      reading.failure = "not a regular file";
    } else {
      const auto source = [file, &readError](char* buffer, std::size_t capacity) {
        const std::ptrdiff_t got = ReadSome(file, buffer, capacity);
        if (got < 0) readError = errno;
        return got;
      };
      read = ReadStoreText(source, fresh, &reading);
    }
    if (read) {
      tree.Replace(std::move(fresh));
      tree.MarkSaved();
    }
  } catch (const std::bad_alloc&) {
    close(file);
    return ERROR_OUTOFMEMORY;
  }
  close(file);
  if (!read) {
    if (readError != 0) {
      ReportUnreadable(std::strerror(readError));
    } else if (reading.failedLine == 0) {
      ReportUnreadable(reading.failure);
    } else {
      ReportUnreadable("line " + std::to_string(reading.failedLine) + ": " + reading.failure);
    }
    return ERROR_BADDB;
  }
  identity = IdentityOf(status);
  storeStatus = status;
  form = reading.form;
  loaded = true;
  reportedUnreadable = false;
  return ERROR_SUCCESS;
}

void StoreSession::ReportUnreadable(const std::string& reason) {
  if (reportedUnreadable) return;
  reportedUnreadable = true;
  // Named after the program that ran, zurreg or zurunreg.
  std::fprintf(stderr, "%s: cannot read the registry store %s: %s\n",
               program_invocation_short_name, path.c_str(), reason.c_str());
  std::fflush(stderr);
}

int StoreSession::End(KeyTree& tree) {
  if (inMemory || state == State::kClosed) return 0;
  if (state == State::kOpen && !IsReadOnly() && tree.HasUnsavedChanges()) {
    if (const int error = WriteBack(tree); error != 0) return error;
    tree.MarkSaved();
  }
  Unlock();
  return 0;
}

void StoreSession::EndAtExit(KeyTree& tree) {
  // The lock goes with the process.
  // Named after the program that ran, zurreg or zurunreg.
  if (const int error = End(tree); error != 0) {
    std::fprintf(stderr, "%s: the registry changes of this run could not be written to %s: %s\n",
                 program_invocation_short_name, path.c_str(), std::strerror(error));
    std::fflush(stderr);
  }
}

int StoreSession::WriteBack(const KeyTree& tree) {
  int error = 0;
  struct stat written {};
  try {
    const auto writeText = [&](int file) {
      if (testHooks.writeBackError != 0) return testHooks.writeBackError;
      return WriteStoreText(
          tree, [file](const char* bytes, std::size_t size) { return WriteAll(file, bytes, size); },
          form);
    };
    error = folder.ReplaceStore(identity.exists ? &storeStatus : nullptr, writeText, written,
                                testHooks.writeBackSteps);
  } catch (const std::bad_alloc&) {
    return ENOMEM;
  }
  if (error != 0) return error;
  identity = IdentityOf(written);
  storeStatus = written;
  loaded = written.st_ino != 0;
  return 0;
}

void StoreSession::Unlock() {
  if (lockFile >= 0) close(lockFile);  // closing drops the lock
  lockFile = -1;
  folder.Close();
  state = State::kClosed;
}

}  // namespace platform::stand_in
