#include "platform/posix/registry_store_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace platform::stand_in {
namespace {

constexpr mode_t kFolderMode = 0700;

// A write-back goes to the store's name, this mark and six random characters,
// then is renamed over the store.
constexpr std::string_view kTemporaryMark = ".new-";
constexpr std::string_view kTemporaryRandomPart = "XXXXXX";

// The old file's owner, group and mode for its replacement, or the folder's
// owner and group for a first file. 0, or an errno value.
int TakeOwnerAndMode(int openFile, const std::string& file) {
  struct stat old;
  if (stat(file.c_str(), &old) != 0) {
    GiveFolderOwner(openFile, FolderOf(file));
    return 0;
  }
  struct stat status;
  if (fstat(openFile, &status) != 0) return errno;
  // Refused (EPERM) unless this process may give files away: then the new
  // file is this process's, with the old one's mode still.
  if (status.st_uid != old.st_uid || status.st_gid != old.st_gid) {
    (void)fchown(openFile, old.st_uid, old.st_gid);
  }
  // After the owner, whose change may clear set-id bits.
  if (fchmod(openFile, old.st_mode & 07777) != 0) return errno;
  return 0;
}

}  // namespace

std::string FolderOf(const std::string& file) {
  const std::size_t slash = file.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return file.substr(0, slash);
}

std::string FollowLinks(const std::string& file) {
  // As many links as the system itself follows in one path.
  constexpr int kMostLinks = 40;
  std::string current = file;
  for (int links = 0; links < kMostLinks; ++links) {
    struct stat status;
    if (lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return current;
    std::string target(static_cast<std::size_t>(status.st_size) + 1, '\0');
    const ssize_t length = readlink(current.c_str(), target.data(), target.size());
    if (length < 0 || static_cast<std::size_t>(length) >= target.size()) return current;
    target.resize(static_cast<std::size_t>(length));
    current = target.starts_with('/') ? target : FolderOf(current) + "/" + target;
  }
  return file;
}

void GiveFolderOwner(int openFile, const std::string& folder) {
  struct stat folderStatus;
  struct stat fileStatus;
  if (stat(folder.c_str(), &folderStatus) != 0 || fstat(openFile, &fileStatus) != 0) return;
  if (fileStatus.st_uid == folderStatus.st_uid && fileStatus.st_gid == folderStatus.st_gid) return;
  // Refused (EPERM) unless this process may: then the file stays its own.
  (void)fchown(openFile, folderStatus.st_uid, folderStatus.st_gid);
}

int MakeFolders(const std::string& folder) {
  for (std::size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
    const std::string prefix = folder.substr(0, end);
    if (mkdir(prefix.c_str(), kFolderMode) != 0 && errno != EEXIST) return errno;
    if (end == std::string::npos) return 0;
  }
}

void RemoveStaleTemporaryFiles(const std::string& file) {
  const std::string folder = FolderOf(file);
  const std::string prefix = file.substr(file.rfind('/') + 1) + std::string(kTemporaryMark);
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

int ReplaceFileDurably(const std::string& file, const std::function<int(int openFile)>& write) {
  std::string temporary = file;
  temporary += kTemporaryMark;
  temporary += kTemporaryRandomPart;
  const int openFile = mkostemp(temporary.data(), O_CLOEXEC);
  if (openFile < 0) return errno;
  int error = TakeOwnerAndMode(openFile, file);
  if (error == 0) error = write(openFile);
  if (error == 0) error = fsync(openFile) == 0 ? 0 : errno;
  if (close(openFile) != 0 && error == 0) error = errno;
  if (error == 0) error = rename(temporary.c_str(), file.c_str()) == 0 ? 0 : errno;
  if (error != 0) {
    unlink(temporary.c_str());
    return error;
  }
  // The rename itself must reach the disk too.
  const int folder = open(FolderOf(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    fsync(folder);
    close(folder);
  }
  return 0;
}

}  // namespace platform::stand_in
