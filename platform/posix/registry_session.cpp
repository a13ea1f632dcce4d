#include "platform/posix/registry_session.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>

#include "platform/posix/registry_store_file.h"

namespace platform::stand_in {
namespace {

constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;

// A write-back goes to the store's name, this mark and six random characters,
// then is renamed over the store.
constexpr std::string_view kTemporaryMark = ".new-";
constexpr std::string_view kTemporaryRandomPart = "XXXXXX";

LONG StatusFromErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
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

std::string FolderOf(const std::string& file) {
  const std::size_t slash = file.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return file.substr(0, slash);
}

// Makes the folder and any missing folder above it, each for its owner only.
int MakeFolders(const std::string& folder) {
  for (std::size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
    const std::string prefix = folder.substr(0, end);
    if (mkdir(prefix.c_str(), kFolderMode) != 0 && errno != EEXIST) return errno;
    if (end == std::string::npos) return 0;
  }
}

int WriteAll(int file, const std::string& text) {
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t step = write(file, text.data() + written, text.size() - written);
    if (step < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    written += static_cast<std::size_t>(step);
  }
  return 0;
}

bool ReadAll(int file, std::string& text) {
  char block[1 << 16];
  for (;;) {
    const ssize_t step = read(file, block, sizeof block);
    if (step < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (step == 0) return true;
    text.append(block, static_cast<std::size_t>(step));
  }
}

// A temporary file beside the store is left only by a write-back that was
// cut off, by a crash or a kill: while the lock is held no write-back of
// another process can be under way, so every such file is stale.
void RemoveStaleTemporaryFiles(const std::string& store) {
  const std::string folder = FolderOf(store);
  const std::string prefix = store.substr(store.rfind('/') + 1) + std::string(kTemporaryMark);
  const std::size_t nameLength = prefix.size() + kTemporaryRandomPart.size();
  DIR* entries = opendir(folder.c_str());
  if (entries == nullptr) return;
  while (const dirent* entry = readdir(entries)) {
    const std::string_view name = entry->d_name;
    if (name.size() == nameLength && name.starts_with(prefix)) {
      unlinkat(dirfd(entries), entry->d_name, 0);
    }
  }
  closedir(entries);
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
  inMemory = true;
  held = loaded = false;
  tree.Clear();
  tree.MarkSaved();
}

void StoreSession::UseFile() {
  Unlock();
  inMemory = false;
  held = loaded = false;
}

LONG StoreSession::Hold(KeyTree& tree) {
  if (inMemory || held) return ERROR_SUCCESS;
  std::string current = StoreFilePath();
  if (current.empty()) return ERROR_PATH_NOT_FOUND;
  if (current != path) {
    path = std::move(current);
    loaded = false;
  }
  if (const int error = MakeFolders(FolderOf(path)); error != 0) return StatusFromErrno(error);
  lockFile = open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, kFileMode);
  if (lockFile < 0) return StatusFromErrno(errno);
  while (flock(lockFile, LOCK_EX) != 0) {
    if (errno != EINTR) {
      const int error = errno;
      Unlock();
      return StatusFromErrno(error);
    }
  }
  if (const LONG status = LoadIfChanged(tree); status != ERROR_SUCCESS) {
    Unlock();
    return status;
  }
  RemoveStaleTemporaryFiles(path);
  held = true;
  return ERROR_SUCCESS;
}

LONG StoreSession::LoadIfChanged(KeyTree& tree) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0) {
    if (errno != ENOENT) return ERROR_BADDB;
    if (!loaded || identity.exists) {
      tree.Clear();
      tree.MarkSaved();
    }
    identity = FileIdentity();
    loaded = true;
    return ERROR_SUCCESS;
  }
  if (loaded && IdentityOf(status) == identity) return ERROR_SUCCESS;
  loaded = false;
  const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) return ERROR_BADDB;
  std::string text;
  bool read = false;
  try {
    read = fstat(file, &status) == 0 && S_ISREG(status.st_mode) && ReadAll(file, text);
  } catch (const std::bad_alloc&) {
    close(file);
    return ERROR_OUTOFMEMORY;
  }
  close(file);
  if (!read) return ERROR_BADDB;
  try {
    KeyTree fresh;
    if (!ReadStoreText(text, fresh)) return ERROR_BADDB;
    tree.Replace(std::move(fresh));
    tree.MarkSaved();
  } catch (const std::bad_alloc&) {
    return ERROR_OUTOFMEMORY;
  }
  identity = IdentityOf(status);
  loaded = true;
  return ERROR_SUCCESS;
}

void StoreSession::Release(KeyTree& tree) {
  if (inMemory || !held) return;
  if (tree.HasUnsavedChanges()) {
    lastWriteError = WriteBack(tree);
    if (lastWriteError != 0) return;
    tree.MarkSaved();
  }
  Unlock();
}

void StoreSession::Finish(KeyTree& tree) {
  if (inMemory || !held) return;
  if (tree.HasUnsavedChanges()) {
    lastWriteError = WriteBack(tree);
    if (lastWriteError != 0) {
      std::fprintf(stderr,
                   "zurreg: the registry changes of this run could not be written to %s: %s\n",
                   path.c_str(), std::strerror(lastWriteError));
      std::fflush(stderr);
    } else {
      tree.MarkSaved();
    }
  }
  Unlock();
}

// To a temporary file beside the store, flushed, then renamed over it: a
// crash leaves the old file or the new one, never a torn one.
int StoreSession::WriteBack(const KeyTree& tree) {
  std::string text;
  std::string temporary;
  std::string folder;
  try {
    text = WriteStoreText(tree);
    temporary = path;
    temporary += kTemporaryMark;
    temporary += kTemporaryRandomPart;
    folder = FolderOf(path);
  } catch (const std::bad_alloc&) {
    return ENOMEM;
  }
  const int file = mkostemp(temporary.data(), O_CLOEXEC);
  if (file < 0) return errno;
  int error = failWritesWith != 0 ? failWritesWith : WriteAll(file, text);
  if (error == 0 && fsync(file) != 0) error = errno;
  if (close(file) != 0 && error == 0) error = errno;
  if (error == 0 && rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    unlink(temporary.c_str());
    return error;
  }
  // The rename itself must reach the disk too.
  const int folderFile = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFile >= 0) {
    fsync(folderFile);
    close(folderFile);
  }
  struct stat status;
  if (stat(path.c_str(), &status) == 0) {
    identity = IdentityOf(status);
    loaded = true;
  } else {
    loaded = false;
  }
  return 0;
}

void StoreSession::Unlock() {
  if (lockFile >= 0) close(lockFile);  // closing drops the lock
  lockFile = -1;
  held = false;
}

}  // namespace platform::stand_in
