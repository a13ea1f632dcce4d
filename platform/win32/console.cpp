#include "platform/console.h"

#include "platform/files.h"
#include "platform/win32/system_api.h"

namespace platform {
namespace {

bool IsConsole(::HANDLE handle) {
  ::DWORD mode = 0;
  return ::GetConsoleMode(handle, &mode) != 0;
}

bool IsHighSurrogate(WCHAR unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

void WriteToConsole(::HANDLE console, LPCWSTR text, std::size_t units) {
  while (units > 0) {
    const ::DWORD piece = units > 0x4000 ? 0x4000 : static_cast<::DWORD>(units);
    ::DWORD written = 0;
    if (!::WriteConsoleW(console, win32::Wide(text), piece, &written, nullptr) || written == 0) {
      return;
    }
    text += written;
    units -= written;
  }
}

// Redirected output is UTF-8, as the POSIX build writes it. Converted piece by piece
// through a fixed buffer; a surrogate pair is never split between pieces.
void WriteToFile(::HANDLE file, LPCWSTR text, std::size_t units) {
  constexpr std::size_t kPieceUnits = 256;
  char bytes[kPieceUnits * 3];
  while (units > 0) {
    std::size_t piece = units > kPieceUnits ? kPieceUnits : units;
    if (piece < units && IsHighSurrogate(text[piece - 1])) --piece;
    const int length =
        ::WideCharToMultiByte(CP_UTF8, 0, win32::Wide(text), static_cast<int>(piece), bytes,
                              static_cast<int>(sizeof(bytes)), nullptr, nullptr);
    for (int done = 0; done < length;) {
      ::DWORD written = 0;
      if (!::WriteFile(file, bytes + done, static_cast<::DWORD>(length - done), &written,
                       nullptr) ||
          written == 0) {
        return;
      }
      done += static_cast<int>(written);
    }
    text += piece;
    units -= piece;
  }
}

}  // namespace

// Both paths write straight to the system handle, so nothing waits in a buffer.
void WriteStandardOutput(LPCWSTR text, std::size_t units) {
  const ::HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (output == nullptr || output == INVALID_HANDLE_VALUE) return;
  if (IsConsole(output)) {
    WriteToConsole(output, text, units);
  } else {
    WriteToFile(output, text, units);
  }
}

void ReadOneInputCharacter() {
  const ::HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  if (input == nullptr || input == INVALID_HANDLE_VALUE) return;
  ::DWORD read = 0;
  if (IsConsole(input)) {
    wchar_t unit = 0;
    ::ReadConsoleW(input, &unit, 1, &read, nullptr);
  } else {
    char byte = 0;
    ::ReadFile(input, &byte, 1, &read, nullptr);
  }
}

}  // namespace platform
