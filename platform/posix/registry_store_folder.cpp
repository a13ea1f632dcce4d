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

}  // namespace

std::string FolderOf(const std::string& file) {
  const std::size_t slash = file.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return file.substr(0, slash);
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
  int error = write(openFile);
  if (error == 0 && fsync(openFile) != 0) error = errno;
  if (close(openFile) != 0 && error == 0) error = errno;
  if (error == 0 && rename(temporary.c_str(), file.c_str()) != 0) error = errno;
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
