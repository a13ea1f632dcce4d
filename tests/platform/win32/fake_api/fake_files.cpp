// Folders and files: the current directory, opening with a share mode, reading in pieces,
// and the handles that must be closed once each.

#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "fake_state.h"

namespace win32_fake {
namespace {

using detail::Folded;
using detail::TextOf;
using detail::Violation;

// A file as the fake disk holds it. The table of files and the open handles share it through a
// shared_ptr, so a handle keeps its bytes readable after RemoveFile took the path away. `path`
// keeps the spelling the test gave, for messages; lookups go by the folded key of the table
// instead.
struct File {
  std::u16string path;
  std::string bytes;
  // Another program holds it open, sharing nothing, until the fake's clock shows this.
  std::uint64_t heldElsewhereUntil = 0;
};

// What one handle stands for. The position belongs to the handle and not to the file, so two
// handles on one file read independently. Access is tested when the handle is read or written, the
// share mode when somebody else opens the same file.
struct OpenFile {
  std::shared_ptr<File> file;
  DWORD access;
  DWORD shareMode;
  std::size_t position = 0;
  bool standard = false;  // a redirected standard handle: the process's, not the program's
};

// All the state that ResetFiles puts back at once. The limits apply to every file alike:
// `bytesPerRead` and `bytesPerWrite` cap a single call, while `readableBytes` counts from the
// start of a file and marks where reads begin to fail with `readError`. SIZE_MAX means no limit.
struct FileSystem {
  std::u16string currentDirectory = u"C:\\Users\\Designer";
  std::map<std::u16string, std::shared_ptr<File>> files;  // by folded path
  std::set<std::u16string> folders;                       // folded, without the last backslash
  std::map<std::uintptr_t, OpenFile> handles;
  std::size_t bytesPerRead = SIZE_MAX;
  std::size_t readableBytes = SIZE_MAX;
  DWORD readError = ERROR_SUCCESS;
  std::size_t bytesPerWrite = SIZE_MAX;
  std::size_t openings = 0;
};

FileSystem fileSystem;

// Cuts at the last backslash: "C:\a\b.txt" gives "C:\a", and a path without a backslash gives an
// empty string.
std::u16string FolderOf(std::u16string_view path) {
  const std::size_t slash = path.rfind(u'\\');
  return std::u16string(path.substr(0, slash == std::u16string_view::npos ? 0 : slash));
}

// Registers the folder and each one above it, so that a missing file can be told from a missing
// folder: "C:\a\b" adds "C:\a\b", "C:\a" and "C:", folded.
void AddFolders(std::u16string folder) {
  while (folder.size() > 2) {  // down to the drive, "C:"
    fileSystem.folders.insert(Folded(folder));
    folder = FolderOf(folder);
  }
  fileSystem.folders.insert(Folded(folder));
}

// The size test comes first, since the two index reads need at least three units.
bool IsAbsolute(std::u16string_view path) {
  return path.size() >= 3 && path[1] == u':' && path[2] == u'\\';
}

// The one place where file handles are made; reading starts at position 0. The number comes from
// the shared source of handle values, and the map entry, not the number, is what makes the handle
// valid.
HANDLE NewFileHandle(std::shared_ptr<File> file, DWORD access, DWORD shareMode, bool standard) {
  const std::uintptr_t value = detail::NewHandleValue();
  fileSystem.handles[value] = {std::move(file), access, shareMode, 0, standard};
  return reinterpret_cast<HANDLE>(value);
}

// Null for a handle that was never given out or is closed already. The pointer leads into the map
// and holds until that handle is closed or the files are reset.
OpenFile* FindOpenFile(HANDLE handle) {
  const auto open = fileSystem.handles.find(reinterpret_cast<std::uintptr_t>(handle));
  return open == fileSystem.handles.end() ? nullptr : &open->second;
}

}  // namespace

namespace detail {

// Forgets open handles too, so AddFileLeaks has to run before it to find them.
void ResetFiles() { fileSystem = FileSystem{}; }

void AddFileLeaks(std::vector<std::string>& leaks) {
  for (const auto& [value, open] : fileSystem.handles) {
    // A redirected standard handle was opened by the test's setup, so leaving it open is no leak
    // of the program.
    if (!open.standard)
      leaks.push_back("file " + PrintableText(open.file->path) + " is still open");
  }
}

// The file goes into no path table, so CreateFileW cannot find it; it lives as long as its handle
// does. The `standard` mark keeps it out of the leak report and makes closing it a broken
// contract.
HANDLE OpenStandardFile(std::string bytes, DWORD access) {
  auto file = std::make_shared<File>();
  file->path = u"(standard handle)";
  file->bytes = std::move(bytes);
  return NewFileHandle(std::move(file), access, 0, true);
}

std::string StandardFileBytes(HANDLE file) {
  const OpenFile* open = FindOpenFile(file);
  return open != nullptr ? open->file->bytes : std::string();
}

// SetStandardOutput and ResetConsole set this along with the console's own limit, so a redirected
// output takes short writes as the console does. It caps WriteFile on every handle.
void LimitBytesPerWrite(std::size_t bytes) { fileSystem.bytesPerWrite = bytes; }

}  // namespace detail

void SetCurrentDirectory(std::u16string_view path) {
  fileSystem.currentDirectory = std::u16string(path);
  AddFolders(fileSystem.currentDirectory);
}

// Puts a new File in place of an earlier one at that path. Handles open on the earlier one keep
// its old bytes, and a hold set by HoldOpenElsewhereFor is gone with it.
void PutFile(std::u16string_view path, std::string_view bytes) {
  auto file = std::make_shared<File>();
  file->path = std::u16string(path);
  file->bytes = std::string(bytes);
  fileSystem.files[Folded(path)] = std::move(file);
  AddFolders(FolderOf(path));
}

// The folders stay, so opening the path afterwards gives ERROR_FILE_NOT_FOUND and not
// ERROR_PATH_NOT_FOUND.
void RemoveFile(std::u16string_view path) { fileSystem.files.erase(Folded(path)); }

void HoldOpenElsewhere(std::u16string_view path) { HoldOpenElsewhereFor(path, UINT64_MAX); }

// Needs the file to exist already: for an unknown path nothing happens, and a later PutFile starts
// without a hold.
void HoldOpenElsewhereFor(std::u16string_view path, std::uint64_t milliseconds) {
  const auto file = fileSystem.files.find(Folded(path));
  if (file == fileSystem.files.end()) return;
  const std::uint64_t now = detail::Now();
  // Stops at UINT64_MAX instead of wrapping: at clock 100, a hold of UINT64_MAX would otherwise
  // end at 99, in the past. An ordinary hold of 50 ends at 150: an open at 149 is refused, one at
  // 150 gets through. Sleep is what moves the clock there.
  file->second->heldElsewhereUntil =
      milliseconds > UINT64_MAX - now ? UINT64_MAX : now + milliseconds;
}

std::size_t FileOpenings() { return fileSystem.openings; }

void LimitBytesPerRead(std::size_t bytes) { fileSystem.bytesPerRead = bytes; }

// Lets the first `bytes` bytes of a file be read, then fails with `error`. A file no longer than
// that is not affected and ends normally.
void FailReadsAfter(std::size_t bytes, std::uint32_t error) {
  fileSystem.readableBytes = bytes;
  fileSystem.readError = error;
}

}  // namespace win32_fake

using namespace win32_fake;

// The two results count differently: success leaves the NUL out, too small a buffer counts it in.
// For "C:\Users\Designer", 17 units, a buffer of 18 returns 17 and a buffer of 17 returns 18. A
// null buffer of length 0 is the plain question for the size.
DWORD GetCurrentDirectoryW(DWORD nBufferLength, LPWSTR lpBuffer) {
  if (lpBuffer == nullptr && nBufferLength > 0) {
    Violation("GetCurrentDirectoryW", "nBufferLength without lpBuffer");
    detail::SetError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::u16string& directory = fileSystem.currentDirectory;
  // Too small a buffer gets nothing, and the size needed with the NUL.
  if (nBufferLength < directory.size() + 1) return static_cast<DWORD>(directory.size() + 1);
  std::copy(directory.begin(), directory.end(), lpBuffer);
  lpBuffer[directory.size()] = 0;
  return static_cast<DWORD>(directory.size());
}

HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   LPSECURITY_ATTRIBUTES /*lpSecurityAttributes*/, DWORD dwCreationDisposition,
                   DWORD /*dwFlagsAndAttributes: ignored when a file is opened*/,
                   HANDLE /*hTemplateFile: likewise*/) {
  constexpr std::string_view call = "CreateFileW";
  // Counted before any check, so FileOpenings includes the attempts that fail, such as retries on
  // a file held elsewhere.
  ++fileSystem.openings;
  const auto fail = [](DWORD error) {
    detail::SetError(error);
    return INVALID_HANDLE_VALUE;
  };
  if (lpFileName == nullptr) {
    Violation(call, "lpFileName is null");
    return fail(ERROR_INVALID_PARAMETER);
  }
  if (dwCreationDisposition != OPEN_EXISTING) {
    Violation(call, "only OPEN_EXISTING is modelled: the tool opens files, it creates none");
    return fail(ERROR_NOT_SUPPORTED);
  }
  std::u16string path = TextOf(lpFileName);
  const bool longForm = path.starts_with(u"\\\\?\\");
  if (!longForm && !IsAbsolute(path)) path = fileSystem.currentDirectory + u"\\" + path;
  // Without the \\?\ form, a path ends at MAX_PATH units with its NUL: the system here has
  // long paths off (LongPathsEnabled 0), where a manifest's long-path awareness does nothing.
  if (!longForm && path.size() >= MAX_PATH) return fail(ERROR_PATH_NOT_FOUND);
  // The four units of the prefix must go before the lookup, as the tables hold plain paths.
  if (longForm) path = path.substr(4);

  const std::u16string folded = Folded(path);
  if (fileSystem.folders.count(folded) != 0) return fail(ERROR_ACCESS_DENIED);  // a folder
  const auto found = fileSystem.files.find(folded);
  if (found == fileSystem.files.end()) {
    // Tells the two kinds of absence apart: with "C:\a" known, "C:\a\x" lacks only the file, while
    // "C:\b\x" lacks the folder as well.
    return fail(fileSystem.folders.count(Folded(FolderOf(path))) != 0 ? ERROR_FILE_NOT_FOUND
                                                                      : ERROR_PATH_NOT_FOUND);
  }
  File& file = *found->second;
  // Share mode 0 shares with nobody: not while another handle is open on the file, and no
  // other handle after it. (Sharing between two handles that both share is not modelled.)
  if (detail::Now() < file.heldElsewhereUntil) return fail(ERROR_SHARING_VIOLATION);
  // Only an exclusive side conflicts: an open handle with share mode 0 refuses the newcomer, and a
  // newcomer with share mode 0 is refused by any handle already open on the file. Comparing File
  // pointers makes the spelling of the path irrelevant.
  for (const auto& [value, open] : fileSystem.handles) {
    if (open.file.get() == &file && (open.shareMode == 0 || dwShareMode == 0)) {
      return fail(ERROR_SHARING_VIOLATION);
    }
  }
  return NewFileHandle(found->second, dwDesiredAccess, dwShareMode, false);
}

DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh) {
  const OpenFile* open = FindOpenFile(hFile);
  if (open == nullptr) {
    Violation("GetFileSize", "a handle that is no open file");
    detail::SetError(ERROR_INVALID_HANDLE);
    return INVALID_FILE_SIZE;
  }
  // Split into two halves: a size of 2^32 + 5 gives 1 in the high part and returns 5.
  const std::uint64_t size = open->file->bytes.size();
  if (lpFileSizeHigh != nullptr) *lpFileSizeHigh = static_cast<DWORD>(size >> 32);
  return static_cast<DWORD>(size);
}

// A read may return fewer bytes than asked for; TRUE with 0 bytes is the end of the file.
BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
              LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped) {
  constexpr std::string_view call = "ReadFile";
  if (lpOverlapped == nullptr && lpNumberOfBytesRead == nullptr) {
    Violation(call, "lpNumberOfBytesRead is required without OVERLAPPED");
    detail::SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (lpOverlapped != nullptr) Violation(call, "overlapped reads are not modelled");
  OpenFile* open = FindOpenFile(hFile);
  if (open == nullptr) {
    Violation(call, "a handle that is no open file");
    detail::SetError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if ((open->access & GENERIC_READ) == 0) {
    detail::SetError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (lpBuffer == nullptr && nNumberOfBytesToRead > 0) Violation(call, "lpBuffer is null");
  const std::string& bytes = open->file->bytes;
  // With 10 bytes in the file and `readableBytes` 4, a read of 8 returns 4 bytes and the next one
  // fails with `readError`. When the limit does not cut the file short, the test below does not
  // apply, and reading at the end succeeds with 0 bytes.
  const std::size_t readable = std::min(bytes.size(), fileSystem.readableBytes);
  if (open->position >= readable && readable < bytes.size()) {
    detail::SetError(fileSystem.readError);
    return FALSE;
  }
  // The smallest of what was asked, what is left and the cap per call. The inner min keeps the
  // unsigned subtraction from wrapping when the position is past `readable`.
  const std::size_t count =
      std::min({std::size_t{nNumberOfBytesToRead}, readable - std::min(readable, open->position),
                fileSystem.bytesPerRead});
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(open->position), count,
              static_cast<char*>(lpBuffer));
  open->position += count;
  *lpNumberOfBytesRead = static_cast<DWORD>(count);
  return TRUE;
}

// A write may take fewer bytes than given.
BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
               LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped) {
  constexpr std::string_view call = "WriteFile";
  if (lpOverlapped == nullptr && lpNumberOfBytesWritten == nullptr) {
    Violation(call, "lpNumberOfBytesWritten is required without OVERLAPPED");
    detail::SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (lpOverlapped != nullptr) Violation(call, "overlapped writes are not modelled");
  OpenFile* open = FindOpenFile(hFile);
  if (open == nullptr) {
    Violation(call, "a handle that is no open file (the console takes WriteConsoleW here)");
    detail::SetError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if ((open->access & GENERIC_WRITE) == 0) {
    detail::SetError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (lpBuffer == nullptr && nNumberOfBytesToWrite > 0) Violation(call, "lpBuffer is null");
  // A short write still returns TRUE, so the caller has to look at the count and send the rest
  // itself. Bytes are appended at the end of the file; the handle's position plays no part.
  const std::size_t count = std::min(std::size_t{nNumberOfBytesToWrite}, fileSystem.bytesPerWrite);
  open->file->bytes.append(static_cast<const char*>(lpBuffer), count);
  *lpNumberOfBytesWritten = static_cast<DWORD>(count);
  return TRUE;
}

BOOL CloseHandle(HANDLE hObject) {
  const auto open = fileSystem.handles.find(reinterpret_cast<std::uintptr_t>(hObject));
  if (open == fileSystem.handles.end()) {
    Violation("CloseHandle", "a handle that is not open (never opened, or closed already)");
    detail::SetError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Recorded, but the handle is closed all the same; afterwards StandardFileBytes finds nothing
  // behind it and gives an empty string.
  if (open->second.standard) Violation("CloseHandle", "closes a standard handle it did not open");
  fileSystem.handles.erase(open);
  return TRUE;
}

// A file's or folder's attributes, or INVALID_FILE_ATTRIBUTES with the reason nothing is there.
DWORD GetFileAttributesW(LPCWSTR lpFileName) {
  if (lpFileName == nullptr) {
    Violation("GetFileAttributesW", "lpFileName is null");
    detail::SetError(ERROR_INVALID_PARAMETER);
    return INVALID_FILE_ATTRIBUTES;
  }
  std::u16string path = TextOf(lpFileName);
  if (!IsAbsolute(path)) path = fileSystem.currentDirectory + u"\\" + path;
  const std::u16string folded = Folded(path);
  // Folders are looked up first, as in CreateFileW; when neither table has the path, the error
  // again depends on whether the folder above it is known.
  if (fileSystem.folders.count(folded) != 0) return FILE_ATTRIBUTE_DIRECTORY;
  if (fileSystem.files.count(folded) != 0) return FILE_ATTRIBUTE_ARCHIVE;
  detail::SetError(fileSystem.folders.count(Folded(FolderOf(path))) != 0 ? ERROR_FILE_NOT_FOUND
                                                                         : ERROR_PATH_NOT_FOUND);
  return INVALID_FILE_ATTRIBUTES;
}
