#include "registration/script_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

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

// Reads until `size` bytes have arrived or the file has no more: a read may return fewer bytes
// than asked for, so a single read could give a truncated script. A failure that names no
// error ends the reading with what arrived, as the end of the file does.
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

// A big script is read and converted a piece at a time, through one buffer of this size: its
// bytes never exist whole beside its text, and each piece is still in the cache when it is
// converted.
constexpr std::size_t kPieceBytes = 64 * 1024;

// Where a piece may end: right after the last line feed in `bytes`, or 0 when there is none. A
// line feed is a character of its own in every code page that the thread's can be (single-byte
// pages; double-byte pages, whose second bytes are 0x40 and up; UTF-8, whose continuation bytes
// are 0x80 and up), so pieces cut there convert to exactly the units of the whole, invalid
// bytes included.
std::size_t EndOfLastLine(const char* bytes, std::size_t count) {
  const std::size_t lineFeed = std::string_view(bytes, count).rfind('\n');
  return lineFeed == std::string_view::npos ? 0 : lineFeed + 1;
}

// Converts the script's bytes piece by piece into a text with room for `size` units and its
// terminator. A line longer than the piece buffer makes the buffer grow (which raises the
// out-of-memory exception when the heap refuses).
class CScriptConversion {
 public:
  CScriptConversion(CScratchBuffer<kInsideBytes>& pieceBuffer, DWORD size, WCHAR* text)
      : pieceBuffer(pieceBuffer), size(size), text(text) {}

  // Reads until `size` bytes have arrived or the file has no more, and converts them.
  HRESULT ReadAndConvert(platform::HANDLE file) {
    std::size_t room = std::min(std::size_t{size} + 1, kPieceBytes);
    char* bytes = static_cast<char*>(pieceBuffer.Allocate(room));
    DWORD bytesRead = 0;
    std::size_t held = 0;  // bytes of the piece that are not converted yet
    bool atEnd = size == 0;
    while (!atEnd) {
      if (held == room) {
        room = std::min(room * 2, std::size_t{size} + 1);
        bytes = static_cast<char*>(pieceBuffer.Grow(room, held));
      }
      const auto wanted = static_cast<DWORD>(std::min<std::size_t>(room - held, size - bytesRead));
      DWORD arrived = 0;
      if (const HRESULT hr = ReadWholeFile(file, bytes + held, wanted, arrived); FAILED(hr)) {
        return hr;
      }
      bytesRead += arrived;
      held += arrived;
      // Fewer bytes than asked for: the file has no more.
      atEnd = arrived < wanted || bytesRead == size;
      const std::size_t complete = atEnd ? held : EndOfLastLine(bytes, held);
      if (complete == 0) continue;
      const HRESULT hr = Convert(bytes, complete);
      if (FAILED(hr)) return hr;
      held -= complete;
      std::memmove(bytes, bytes + complete, held);
    }
    text[units] = 0;
    return S_OK;
  }

  // Whether a percent sign was among the bytes converted.
  bool HoldsPercentSign() const { return holdsPercentSign; }

 private:
  // Into all of the room that is left but the terminator's unit: the conversion writes no
  // terminator of its own unless it converts a zero byte. No code page gives more units than
  // bytes, so a room used up before the last byte is a conversion that does not fit.
  HRESULT Convert(const char* bytes, std::size_t count) {
    const int room = static_cast<int>(size) - units;
    if (room == 0) return HRESULT_FROM_WIN32(platform::ERROR_INSUFFICIENT_BUFFER);
    // A percent sign is the byte 0x25 and nothing else in every code page that the thread's
    // can be: never part of a longer character, and no other bytes give it.
    if (!holdsPercentSign) {
      holdsPercentSign = std::string_view(bytes, count).find('%') != std::string_view::npos;
    }
    const int converted = platform::MultiByteToWideChar(
        platform::CP_THREAD_ACP, 0, bytes, static_cast<int>(count), text + units, room);
    if (converted == 0) return FailureFromLastError();
    units += converted;
    return S_OK;
  }

  CScratchBuffer<kInsideBytes>& pieceBuffer;
  const DWORD size;
  WCHAR* const text;
  int units = 0;
  bool holdsPercentSign = false;
};

// Frees the converted text once the run has expanded it: a big script's run
// then holds one UTF-16 copy of it, not two.
class CConvertedText final : public IScriptTextOwner {
 public:
  CConvertedText(CScratchBuffer<kInsideBytes>& buffer, bool holdsPercentSign)
      : buffer(buffer), holdsPercentSign(holdsPercentSign) {}
  void ReleaseScriptText() override { buffer.Release(); }
  bool MayHoldPercentSign() const override { return holdsPercentSign; }

 private:
  CScratchBuffer<kInsideBytes>& buffer;
  const bool holdsPercentSign;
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
// then the handle, then the piece buffer, whose heap block is already released
// by hand before the run.
HRESULT ReadScriptText(LPCWSTR path,
                       const std::function<HRESULT(LPCWSTR text, IScriptTextOwner& owner)>& run) {
  CScratchBuffer<kInsideBytes> pieceBuffer;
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

  CScratchBuffer<kInsideBytes> textBuffer;
  WCHAR* text = nullptr;
  bool holdsPercentSign = false;
  try {
    text = textBuffer.AllocateUnits(std::size_t{size} + 1);
    CScriptConversion conversion(pieceBuffer, size, text);
    const HRESULT hr = conversion.ReadAndConvert(file.Get());
    if (FAILED(hr)) return hr;
    holdsPercentSign = conversion.HoldsPercentSign();
  } catch (const CZurregException&) {
    return E_OUTOFMEMORY;
  }
  pieceBuffer.Release();
  CConvertedText converted(textBuffer, holdsPercentSign);
  return run(text, converted);
}
