#include "registration/script_file.h"

#include <cstdint>
#include <new>
#include <string>

#include "common/scratch_buffer.h"
#include "engine/script_parser.h"
#include "platform/files.h"
#include "platform/sync.h"
#include "platform/text.h"

namespace {

// Scripts of up to 511 bytes stay off the heap entirely.
constexpr std::size_t kInsideBytes = 1024;

// Both the byte count and the unit count, file size + 1, must fit the int
// lengths of the conversion.
constexpr DWORD kLargestScript = INT32_MAX - 1;

// A platform call that failed without saying why must still fail the item.
HRESULT FailureFromLastError() {
  const HRESULT hr = HresultFromLastError();
  return FAILED(hr) ? hr : E_FAIL;
}

// The current directory at any length: the query says how much room it needs.
HRESULT QueryCurrentDirectory(std::u16string& directory) {
  DWORD room = platform::MAX_PATH;
  for (;;) {
    directory.resize(room);
    const DWORD length = platform::GetCurrentDirectoryW(room, directory.data());
    if (length == 0) return FailureFromLastError();
    if (length < room) {
      directory.resize(length);
      return S_OK;
    }
    room = length > room ? length : room + 1;  // the room needed, NUL included
  }
}

// A script that another program holds for a moment (a virus scanner or the
// search indexer right after the files arrive, zurcheck beside zurreg) is
// asked for again for up to two seconds before the item fails with the
// sharing violation. It is opened sharing nothing all the same, so that nobody
// changes it while it is read.
constexpr DWORD kHeldScriptPatienceMilliseconds = 2000;
constexpr DWORD kHeldScriptRetryMilliseconds = 50;

platform::HANDLE OpenScriptFile(LPCWSTR path) {
  for (DWORD waited = 0;; waited += kHeldScriptRetryMilliseconds) {
    const platform::HANDLE file =
        platform::CreateFileW(path, platform::GENERIC_READ, 0, nullptr, platform::OPEN_EXISTING,
                              platform::FILE_ATTRIBUTE_READONLY, nullptr);
    if (file != platform::INVALID_HANDLE_VALUE ||
        platform::GetLastError() != platform::ERROR_SHARING_VIOLATION ||
        waited >= kHeldScriptPatienceMilliseconds) {
      return file;
    }
    platform::Sleep(kHeldScriptRetryMilliseconds);
  }
}

class CScriptFileHandle {
 public:
  explicit CScriptFileHandle(LPCWSTR path) : handle(OpenScriptFile(path)) {}
  CScriptFileHandle(const CScriptFileHandle&) = delete;
  CScriptFileHandle& operator=(const CScriptFileHandle&) = delete;
  ~CScriptFileHandle() {
    if (IsOpen()) platform::CloseHandle(handle);
  }

  bool IsOpen() const { return handle != platform::INVALID_HANDLE_VALUE; }
  platform::HANDLE Get() const { return handle; }

 private:
  platform::HANDLE handle;
};

// Reads until `size` bytes have arrived or the file has no more. A read may return fewer bytes
// than asked for, so a single read could run a truncated script. A failure that names no
// error ends the reading with what arrived.
HRESULT ReadWholeFile(platform::HANDLE file, char* bytes, DWORD size, DWORD& bytesRead) {
  bytesRead = 0;
  while (bytesRead < size) {
    DWORD arrived = 0;
    if (!platform::ReadFile(file, bytes + bytesRead, size - bytesRead, &arrived, nullptr)) {
      const HRESULT hr = HresultFromLastError();
      return FAILED(hr) ? hr : S_OK;
    }
    if (arrived == 0) break;  // the end of the file
    bytesRead += arrived;
  }
  return S_OK;
}

// Frees the converted text once the run has expanded it: a big script's run
// then holds one UTF-16 copy of it, not two.
class CConvertedText final : public IScriptTextOwner {
 public:
  explicit CConvertedText(CScratchBuffer<kInsideBytes>& buffer) : buffer(buffer) {}
  void ReleaseScriptText() override { buffer.Release(); }

 private:
  CScratchBuffer<kInsideBytes>& buffer;
};

}  // namespace

HRESULT ScriptPathInCurrentDirectory(LPCWSTR scriptName, std::u16string& path) {
  try {
    const HRESULT hr = QueryCurrentDirectory(path);
    if (FAILED(hr)) return hr;
    path += u'\\';
    path += scriptName;
    path += u".rgs";
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT RunScriptFromCurrentDirectory(CRegObject* registrar, LPCWSTR scriptName, ScriptMode mode,
                                      ScriptFailure* failure) {
  std::u16string path;
  const HRESULT hr = ScriptPathInCurrentDirectory(scriptName, path);
  if (FAILED(hr)) return hr;
  return RunScriptFile(registrar, path.c_str(), mode, failure);
}

bool BeginsWithUtf8ByteOrderMark(LPCWSTR path) {
  const CScriptFileHandle file(path);
  if (!file.IsOpen()) return false;
  char start[3] = {};
  DWORD bytesRead = 0;
  return SUCCEEDED(ReadWholeFile(file.Get(), start, sizeof start, bytesRead)) &&
         bytesRead == sizeof start && start[0] == '\xEF' && start[1] == '\xBB' &&
         start[2] == '\xBF';
}

HRESULT RunScriptFile(CRegObject* registrar, LPCWSTR path, ScriptMode mode,
                      ScriptFailure* failure) {
  CScriptParser parser(registrar);
  const HRESULT result = ReadScriptText(path, [&](LPCWSTR text, IScriptTextOwner& owner) {
    return parser.RunScript(text, mode, &owner);
  });
  if (failure != nullptr) *failure = parser.Failure();
  return result;
}

HRESULT ReadScriptText(LPCWSTR path, const std::function<HRESULT(LPCWSTR text)>& run) {
  return ReadScriptText(path, [&](LPCWSTR text, IScriptTextOwner&) { return run(text); });
}

// The locals go in the reverse order of their declaration: the text buffer,
// then the handle, then the byte buffer, whose heap block is already released
// by hand before the run.
HRESULT ReadScriptText(LPCWSTR path,
                       const std::function<HRESULT(LPCWSTR text, IScriptTextOwner& owner)>& run) {
  CScratchBuffer<kInsideBytes> byteBuffer;
  const CScriptFileHandle file(path);
  if (!file.IsOpen()) return FailureFromLastError();

  platform::SetLastError(platform::ERROR_SUCCESS);
  DWORD sizeHigh = 0;
  const DWORD size = platform::GetFileSize(file.Get(), &sizeHigh);
  if (size == platform::INVALID_FILE_SIZE && platform::GetLastError() != platform::ERROR_SUCCESS) {
    return FailureFromLastError();
  }
  if (sizeHigh != 0 || size > kLargestScript) {
    return HRESULT_FROM_WIN32(platform::ERROR_FILE_TOO_LARGE);
  }

  char* bytes = nullptr;
  try {
    bytes = static_cast<char*>(byteBuffer.Allocate(std::size_t{size} + 1));
  } catch (const CZurregException&) {
    return E_OUTOFMEMORY;
  }

  DWORD bytesRead = 0;
  const HRESULT readResult = ReadWholeFile(file.Get(), bytes, size, bytesRead);
  if (FAILED(readResult)) return readResult;

  CScratchBuffer<kInsideBytes> textBuffer;
  WCHAR* text = nullptr;
  try {
    text = textBuffer.AllocateUnits(std::size_t{size} + 1);
  } catch (const CZurregException&) {
    return E_OUTOFMEMORY;
  }

  // Only the bytes that arrived are converted, into all of the room but the terminator's unit:
  // the conversion writes no terminator of its own unless it converts a zero byte, and a
  // code page may join the byte before a zero with it. An empty text needs no conversion.
  int units = 0;
  if (bytesRead > 0) {
    units = platform::MultiByteToWideChar(platform::CP_THREAD_ACP, 0, bytes,
                                          static_cast<int>(bytesRead), text,
                                          static_cast<int>(size));
    if (units == 0) return FailureFromLastError();
  }
  text[units] = 0;
  // The bytes are not needed any more: a big script's run then holds one copy
  // of it less at its peak.
  byteBuffer.Release();
  CConvertedText converted(textBuffer);
  return run(text, converted);
}
