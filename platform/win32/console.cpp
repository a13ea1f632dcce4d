/*
 * Sends UTF-16 text to standard output and waits for the key press that ends a run. Output is
 * routed by what the handle is: a console takes the UTF-16 units directly, anything else gets
 * UTF-8 bytes. For input, win32::WaitForKeyPress decides the steps while a local adapter makes the
 * system calls. The standard handles are fetched anew on each call and are not closed here.
 */
#include "platform/console.h"

#include "platform/files.h"
#include "platform/win32/console_steps.h"
#include "platform/win32/system_api.h"

namespace platform {
namespace {

// GetConsoleMode succeeds only on console handles, so its failure marks a file, a pipe or another
// redirection.
bool IsConsole(::HANDLE handle) {
  ::DWORD mode = 0;
  return ::GetConsoleMode(handle, &mode) != 0;
}

void WriteToConsole(::HANDLE console, LPCWSTR text, std::size_t units) {
  while (units > 0) {
    // With each piece written whole, 40000 units go out as 16384, 16384 and 7232.
    const ::DWORD piece = units > 0x4000 ? 0x4000 : static_cast<::DWORD>(units);
    ::DWORD written = 0;
    // Success with nothing written also ends the loop, which would otherwise never advance.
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
  // A unit gives at most three UTF-8 bytes, and a surrogate pair four for its two units, so any
  // piece fits.
  char bytes[kPieceUnits * 3];
  while (units > 0) {
    const std::size_t piece = win32::NextPieceUnits(text, units, kPieceUnits);
    const int length =
        ::WideCharToMultiByte(CP_UTF8, 0, win32::Wide(text), static_cast<int>(piece), bytes,
                              static_cast<int>(sizeof(bytes)), nullptr, nullptr);
    // A write may take fewer bytes than offered; the rest is sent from where it stopped.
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
  // The system calls behind the steps of win32::WaitForKeyPress.
  struct StandardInput {
    win32::InputSource Source() const {
      if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return win32::InputSource::kNone;
      return IsConsole(handle) ? win32::InputSource::kConsole : win32::InputSource::kRedirected;
    }
    bool InLineMode() const {
      ::DWORD mode = 0;
      return ::GetConsoleMode(handle, &mode) != 0 && (mode & ENABLE_LINE_INPUT) != 0;
    }
    std::size_t ReadConsoleUnits(WCHAR* units, std::size_t capacity) {
      ::DWORD read = 0;
      // Zero is below the capacity, so WaitForKeyPress expects no more of the line and stops
      // reading.
      if (!::ReadConsoleW(handle, units, static_cast<::DWORD>(capacity), &read, nullptr)) return 0;
      return read;
    }
    void DropPendingInput() { ::FlushConsoleInputBuffer(handle); }
    void ReadByte() {
      char byte = 0;
      ::DWORD read = 0;
      ::ReadFile(handle, &byte, 1, &read, nullptr);
    }

    ::HANDLE handle = ::GetStdHandle(STD_INPUT_HANDLE);
  };

  StandardInput input;
  win32::WaitForKeyPress(input);
}

}  // namespace platform
