#pragma once
// What the Windows console code decides, apart from the system calls it makes: how text is
// cut into pieces for conversion, and how the final key press is read. Free of the system
// headers, so that the POSIX build tests it (tests/platform/win32/).

#include <cstddef>

#include "platform/platform.h"

namespace platform::win32 {

inline bool IsHighSurrogate(WCHAR unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

// The units of the next piece of at most `limit` units: a surrogate pair is never split
// between two pieces, so each piece converts on its own.
inline std::size_t NextPieceUnits(LPCWSTR text, std::size_t units, std::size_t limit) {
  std::size_t piece = units > limit ? limit : units;
  if (piece > 1 && piece < units && IsHighSurrogate(text[piece - 1])) --piece;
  return piece;
}

// Where standard input comes from.
enum class InputSource { kNone, kConsole, kRedirected };

// Units asked of the console in one read: a typed line, as a rule, at once.
inline constexpr std::size_t kKeyPressReadUnits = 256;

// In line mode the console hands out the typed line, "\r\n" included, in pieces of at most
// the reader's buffer and keeps the rest for whoever reads the console next, which can be the
// shell the tool was started from. A full buffer without the line's end means that more of the
// line is waiting, so reading it does not wait for the user.
inline bool MoreOfTheLineWaits(const WCHAR* units, std::size_t read, std::size_t capacity) {
  return read == capacity && units[read - 1] != u'\n';
}

// Waits for the key press that ends the run. From a console: the line (or, outside line
// mode, the keys) typed, then whatever else is in the console's input, so that nothing typed
// at the prompt reaches another program. Redirected input is left as it is, but for the one
// byte read. `Input` provides Source(), InLineMode(), ReadConsoleUnits(units, capacity) giving the
// units read (0 on failure), DropPendingInput() and ReadByte().
template <typename Input>
void WaitForKeyPress(Input& input) {
  switch (input.Source()) {
    case InputSource::kNone:
      return;
    case InputSource::kRedirected:
      input.ReadByte();
      return;
    case InputSource::kConsole: {
      const bool lineMode = input.InLineMode();
      WCHAR units[kKeyPressReadUnits];
      std::size_t read = input.ReadConsoleUnits(units, kKeyPressReadUnits);
      while (lineMode && MoreOfTheLineWaits(units, read, kKeyPressReadUnits)) {
        read = input.ReadConsoleUnits(units, kKeyPressReadUnits);
      }
      input.DropPendingInput();
      return;
    }
  }
}

}  // namespace platform::win32
