// Current directory and whole-file reading over POSIX descriptors.
#include "platform/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/posix/errno_codes.h"
#include "platform/posix/utf8.h"

namespace platform {
namespace {

// A handle is the descriptor plus one, so that no valid handle is null or
// INVALID_HANDLE_VALUE.
HANDLE HandleOf(int descriptor) {
  return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(descriptor) + 1);
}

int DescriptorOf(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return -1;
  return static_cast<int>(reinterpret_cast<std::intptr_t>(handle) - 1);
}

void SetLastErrorFromErrno(int error) { SetLastError(posix::Win32ErrorFromErrno(error)); }

// A backslash separates path parts, as on Windows.
bool SystemPath(LPCWSTR path, std::string& systemPath) {
  std::size_t units = 0;
  while (path[units] != 0) ++units;
  if (!posix::AppendUtf8(systemPath, path, units, /*strict=*/true)) return false;
  for (char& c : systemPath) {
    if (c == '\\') c = '/';
  }
  return true;
}

bool IsDirectory(const std::string& path) {
  struct stat status;
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Windows tells a missing file from a missing folder on the way to it.
DWORD MissingEntryError(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::string parent =
      slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
  return IsDirectory(parent) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

HANDLE FailOpen(int descriptor, DWORD error) {
  if (descriptor >= 0) ::close(descriptor);
  SetLastError(error);
  return INVALID_HANDLE_VALUE;
}

}  // namespace

DWORD GetCurrentDirectoryW(DWORD bufferLength, LPWSTR buffer) {
  char* current = ::getcwd(nullptr, 0);
  if (current == nullptr) {
    SetLastErrorFromErrno(errno);
    return 0;
  }
  std::u16string directory;
  const bool decoded = posix::DecodeUtf8(current, directory);
  std::free(current);
  if (!decoded) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  const auto needed = static_cast<DWORD>(directory.size() + 1);
  if (buffer == nullptr || bufferLength < needed) return needed;
  directory.copy(buffer, directory.size());
  buffer[directory.size()] = 0;
  return needed - 1;
}

// Only what the script file runner asks for: an existing file opened for
// reading. Share mode 0 takes an exclusive advisory lock without waiting, any
// other share mode a shared one, so that holders exclude each other as on Windows.
HANDLE CreateFileW(LPCWSTR path, DWORD desiredAccess, DWORD shareMode, void*,
                   DWORD creationDisposition, DWORD, HANDLE) {
  if (path == nullptr || desiredAccess != GENERIC_READ || creationDisposition != OPEN_EXISTING) {
    return FailOpen(-1, ERROR_INVALID_PARAMETER);
  }
  // Kept from call to call, so that opening a script allocates nothing once
  // the longest path so far has been converted.
  thread_local std::string systemPath;
  systemPath.clear();
  if (!SystemPath(path, systemPath)) return FailOpen(-1, ERROR_INVALID_NAME);
  if (systemPath.empty()) return FailOpen(-1, ERROR_PATH_NOT_FOUND);

  // Non-blocking, so that opening a FIFO does not wait for a writer.
  const int descriptor = ::open(systemPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (descriptor < 0) {
    const int error = errno;
    return FailOpen(
        -1, error == ENOENT ? MissingEntryError(systemPath) : posix::Win32ErrorFromErrno(error));
  }
  struct stat status;
  if (::fstat(descriptor, &status) != 0) {
    return FailOpen(descriptor, posix::Win32ErrorFromErrno(errno));
  }
  if (S_ISDIR(status.st_mode)) return FailOpen(descriptor, ERROR_ACCESS_DENIED);
  // A FIFO or a device has no content to read whole; no such file stands in a
  // folder as a script on Windows.
  if (!S_ISREG(status.st_mode)) return FailOpen(descriptor, ERROR_BAD_FILE_TYPE);
  ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);

  // A file system without locks still gives the file; only another holder refuses it.
  if (::flock(descriptor, (shareMode == 0 ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0 &&
      errno == EWOULDBLOCK) {
    return FailOpen(descriptor, ERROR_SHARING_VIOLATION);
  }
  return HandleOf(descriptor);
}

DWORD GetFileSize(HANDLE file, DWORD* fileSizeHigh) {
  struct stat status;
  if (::fstat(DescriptorOf(file), &status) != 0) {
    SetLastError(errno == EBADF ? ERROR_INVALID_HANDLE : posix::Win32ErrorFromErrno(errno));
    return INVALID_FILE_SIZE;
  }
  const auto size = static_cast<std::uint64_t>(status.st_size);
  const auto low = static_cast<DWORD>(size & 0xFFFFFFFFu);
  if (fileSizeHigh != nullptr) {
    *fileSizeHigh = static_cast<DWORD>(size >> 32);
    if (low == INVALID_FILE_SIZE) SetLastError(ERROR_SUCCESS);
    return low;
  }
  // Without a high part a size that does not fit is refused, never cut.
  if (size >= INVALID_FILE_SIZE) {
    SetLastError(ERROR_FILE_TOO_LARGE);
    return INVALID_FILE_SIZE;
  }
  return low;
}

// Reads until the count is reached or the file ends, as one call does on Windows.
BOOL ReadFile(HANDLE file, void* buffer, DWORD bytesToRead, DWORD* bytesRead, void*) {
  if (bytesRead == nullptr || (buffer == nullptr && bytesToRead != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const int descriptor = DescriptorOf(file);
  auto* bytes = static_cast<char*>(buffer);
  DWORD total = 0;
  while (total < bytesToRead) {
    const ssize_t count = ::read(descriptor, bytes + total, bytesToRead - total);
    if (count == 0) break;
    if (count < 0) {
      if (errno == EINTR) continue;
      *bytesRead = total;
      SetLastError(errno == EBADF ? ERROR_INVALID_HANDLE : posix::Win32ErrorFromErrno(errno));
      return FALSE;
    }
    total += static_cast<DWORD>(count);
  }
  *bytesRead = total;
  return TRUE;
}

BOOL CloseHandle(HANDLE object) {
  const int descriptor = DescriptorOf(object);
  if (descriptor < 0 || ::close(descriptor) != 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

// The paths that registry values name are Windows paths, which mean nothing here.
DWORD GetFileAttributesW(LPCWSTR) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return INVALID_FILE_ATTRIBUTES;
}

}  // namespace platform
