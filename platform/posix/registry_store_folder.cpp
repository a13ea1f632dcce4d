#include "platform/posix/registry_store_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string_view>

namespace platform::stand_in {
namespace {

constexpr mode_t kFolderMode = 0700;
// How the walk opens each folder: without following a link, and needing only
// the right to pass through it, as a path does.
constexpr int kWalkFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr mode_t kFileMode = 0600;
// As many links as the system itself follows in one path.
constexpr int kMostLinks = 40;

constexpr std::string_view kLockMark = ".lock";
// A write-back goes to the store's name, this mark and six random characters,
// then is renamed over the store.
constexpr std::string_view kTemporaryMark = ".new-";
constexpr std::size_t kTemporaryRandomLength = 6;

// `name` with `mark` and `reserved` more bytes after it, where that fits in a
// file name; else the start of `name` and a hash of all of it, so that every
// store's lock and temporary files are its own however long its name is.
std::string SiblingName(const std::string& name, std::string_view mark, std::size_t reserved) {
  std::string sibling;
  if (name.size() + mark.size() + reserved <= NAME_MAX) {
    sibling = name;
  } else {
    std::uint32_t hash = 2166136261u;  // FNV-1a
    for (const char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    char hashText[10];
    std::snprintf(hashText, sizeof hashText, "~%08x", static_cast<unsigned>(hash));
    sibling = name.substr(0, NAME_MAX - mark.size() - reserved - (sizeof hashText - 1));
    sibling += hashText;
  }
  sibling += mark;
  return sibling;
}

std::string TemporaryPrefix(const std::string& name) {
  return SiblingName(name, kTemporaryMark, kTemporaryRandomLength);
}

// Random letters and digits for a temporary file's name.
std::string RandomPart() {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[kTemporaryRandomLength];
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    const auto seed = static_cast<std::uint64_t>(std::time(nullptr)) * 31 +
                      static_cast<std::uint64_t>(getpid()) + static_cast<std::uint64_t>(clock());
    for (std::size_t i = 0; i < sizeof bytes; ++i) {
      bytes[i] = static_cast<unsigned char>(seed >> (i * 8));
    }
  }
  std::string part;
  for (const unsigned char byte : bytes) part += kLetters[byte % (sizeof kLetters - 1)];
  return part;
}

// Adds the components of `path` to `pending`, which is taken from its back:
// the first component last. Empty components and "." leave nothing.
void PushComponents(std::string_view path, std::vector<std::string>& pending) {
  std::vector<std::string> components;
  while (!path.empty()) {
    const std::size_t slash = std::min(path.find('/'), path.size());
    const std::string_view component = path.substr(0, slash);
    if (!component.empty() && component != ".") components.emplace_back(component);
    path.remove_prefix(std::min(slash + 1, path.size()));
  }
  pending.insert(pending.end(), components.rbegin(), components.rend());
}

// Whether only the user running this process, or root, can change what the
// folder holds: that user's or root's, writable by nobody else, or sticky.
bool WrittenByNobodyElse(int folder) {
  struct stat status;
  if (fstat(folder, &status) != 0) return false;
  if (status.st_uid != geteuid() && status.st_uid != 0) return false;
  return (status.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (status.st_mode & S_ISVTX) != 0;
}

}  // namespace

void StoreFolder::Close() {
  if (folder >= 0) close(folder);
  folder = -1;
}

int StoreFolder::Open(const std::string& path, MissingFolders missing, std::string& refusal) {
  Close();
  if (path.empty()) return ENOENT;
  if (path.back() == '/') return EISDIR;  // a folder, not a file
  std::vector<std::string> pending;
  PushComponents(path, pending);
  if (path.front() != '/') {
    char* current = getcwd(nullptr, 0);
    if (current == nullptr) return errno;
    PushComponents(current, pending);
    std::free(current);
  }
  int current = -1;
  std::string currentPath;
  bool guarded = true;  // no folder on the way can be written by anybody else
  const auto fail = [&current](int error) {
    if (current >= 0) close(current);
    return error;
  };
  const auto startAtRoot = [&]() {
    if (current >= 0) close(current);
    current = open("/", kWalkFlags);
    currentPath.clear();
    guarded = guarded && current >= 0 && WrittenByNobodyElse(current);
    return current >= 0;
  };
  if (!startAtRoot()) return fail(errno);
  for (int links = 0;;) {
    if (pending.empty()) return fail(EISDIR);  // the path names a folder
    const std::string component = std::move(pending.back());
    pending.pop_back();
    struct stat status;
    if (pending.empty() && component != "..") {
      if (fstatat(current, component.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
          !S_ISLNK(status.st_mode)) {
        // Opened again for reading where it may be read, so that a rename in
        // it can be flushed to the disk.
        const int readable = openat(current, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (readable >= 0) {
          close(current);
          current = readable;
        }
        folder = current;
        folderPath = std::move(currentPath);
        name = component;
        return 0;
      }
    } else {
      int next = openat(current, component.c_str(), kWalkFlags);
      if (next < 0 && errno == ENOENT && missing == MissingFolders::kMake && component != ".." &&
          std::find(pending.begin(), pending.end(), "..") == pending.end()) {
        if (mkdirat(current, component.c_str(), kFolderMode) != 0 && errno != EEXIST) {
          return fail(errno);
        }
        next = openat(current, component.c_str(), kWalkFlags);
      }
      if (next >= 0) {
        close(current);
        current = next;
        currentPath += "/" + component;
        guarded = guarded && WrittenByNobodyElse(current);
        continue;
      }
      const int error = errno;
      if ((error != ELOOP && error != ENOTDIR) ||
          fstatat(current, component.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
          !S_ISLNK(status.st_mode)) {
        return fail(error);
      }
    }
    // A link: followed only where nobody else can have placed or changed it.
    const std::string linkPath = currentPath + "/" + component;
    if (!guarded) {
      refusal = "the symbolic link " + linkPath + " is in a folder that another user can write";
      return fail(kStoreRefused);
    }
    if (status.st_uid != geteuid() && status.st_uid != 0) {
      refusal = "the symbolic link " + linkPath + " belongs to another user";
      return fail(kStoreRefused);
    }
    if (++links > kMostLinks) return fail(ELOOP);
    std::string target(static_cast<std::size_t>(status.st_size) + 1, '\0');
    const ssize_t length = readlinkat(current, component.c_str(), target.data(), target.size());
    if (length < 0) return fail(errno);
    if (length == 0 || static_cast<std::size_t>(length) >= target.size()) return fail(ENOENT);
    target.resize(static_cast<std::size_t>(length));
    PushComponents(target, pending);
    if (target.front() == '/' && !startAtRoot()) return fail(errno);
  }
}

int StoreFolder::OpenLockFile(int& lockFile, std::string& refusal) const {
  const std::string lockName = SiblingName(name, kLockMark, 0);
  int file = -1;
  for (int attempt = 0; file < 0 && attempt < 3; ++attempt) {
    file = openat(folder, lockName.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (file >= 0 || errno != ENOENT) break;
    file = openat(folder, lockName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  kFileMode);
    if (file >= 0) {
      GiveFolderOwner(file);
    } else if (errno != EEXIST) {  // else another process made it meanwhile
      break;
    }
  }
  if (file < 0 && errno == ELOOP) {
    refusal = "the lock file " + folderPath + "/" + lockName + " is a symbolic link";
    return kStoreRefused;
  }
  if (file < 0) return errno;
  struct stat status;
  if (fstat(file, &status) != 0 || !S_ISREG(status.st_mode)) {
    const int error = errno;
    close(file);
    if (S_ISREG(status.st_mode)) return error;
    refusal = "the lock file " + folderPath + "/" + lockName + " is not a regular file";
    return kStoreRefused;
  }
  lockFile = file;
  return 0;
}

int StoreFolder::OpenStoreFile() const {
  return openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

void StoreFolder::GiveFolderOwner(int openFile) const {
  struct stat folderStatus;
  struct stat fileStatus;
  if (fstat(folder, &folderStatus) != 0 || fstat(openFile, &fileStatus) != 0) return;
  if (fileStatus.st_uid == folderStatus.st_uid && fileStatus.st_gid == folderStatus.st_gid) return;
  // Refused (EPERM) unless this process may: then the file stays its own.
  (void)fchown(openFile, folderStatus.st_uid, folderStatus.st_gid);
}

void StoreFolder::RemoveStaleTemporaryFiles() const {
  const std::string prefix = TemporaryPrefix(name);
  const std::size_t nameLength = prefix.size() + kTemporaryRandomLength;
  const int listed = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) return;
  DIR* entries = fdopendir(listed);
  if (entries == nullptr) {
    close(listed);
    return;
  }
  while (const dirent* entry = readdir(entries)) {
    const std::string_view entryName = entry->d_name;
    if (entryName.size() == nameLength && entryName.starts_with(prefix)) {
      unlinkat(folder, entry->d_name, 0);
    }
  }
  closedir(entries);
}

int WriteAll(int openFile, const char* bytes, std::size_t size) {
  std::size_t written = 0;
  while (written < size) {
    const ssize_t step = write(openFile, bytes + written, size - written);
    if (step < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    written += static_cast<std::size_t>(step);
  }
  return 0;
}

int StoreFolder::ReplaceStore(const struct stat* old, const std::function<int(int openFile)>& write,
                              struct stat& written,
                              std::vector<registry_testing::WriteBackStep>& steps) const {
  using registry_testing::WriteBackStep;
  steps.clear();
  steps.reserve(4);  // so that noting a step never fails once the file is replaced
  const std::string prefix = TemporaryPrefix(name);
  std::string temporary;
  int openFile = -1;
  for (int attempt = 0; openFile < 0 && attempt < 100; ++attempt) {
    temporary = prefix + RandomPart();
    openFile = openat(folder, temporary.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode);
    if (openFile < 0 && errno != EEXIST) return errno;
  }
  if (openFile < 0) return EEXIST;
  int error = 0;
  if (old == nullptr) {
    GiveFolderOwner(openFile);
  } else {
    // Refused (EPERM) unless this process may give files away: then the new
    // file is this process's, with the old one's mode still.
    (void)fchown(openFile, old->st_uid, old->st_gid);
    // After the owner, whose change may clear set-id bits.
    if (fchmod(openFile, old->st_mode & 07777) != 0) error = errno;
  }
  if (error == 0) error = write(openFile);
  if (error == 0) steps.push_back(WriteBackStep::kWritten);
  if (error == 0) error = fsync(openFile) == 0 ? 0 : errno;
  if (error == 0) steps.push_back(WriteBackStep::kFileFlushed);
  if (error == 0) {
    error = renameat(folder, temporary.c_str(), folder, name.c_str()) == 0 ? 0 : errno;
  }
  if (error != 0) {
    close(openFile);
    unlinkat(folder, temporary.c_str(), 0);
    return error;
  }
  // Taken after the rename, which changes the file's status. Closing cannot
  // lose what fsync has already written.
  if (fstat(openFile, &written) != 0) written = {};
  close(openFile);
  steps.push_back(WriteBackStep::kRenamed);
  // The rename itself must reach the disk too.
  if (fsync(folder) == 0) steps.push_back(WriteBackStep::kFolderFlushed);
  return 0;
}

}  // namespace platform::stand_in
