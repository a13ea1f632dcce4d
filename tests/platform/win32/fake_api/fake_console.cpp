// The console and the standard handles: a console tells itself from a redirection by
// GetConsoleMode alone, takes UTF-16 through WriteConsoleW, and in line mode hands out a
// typed line only once Enter was pressed, keeping what the reader's buffer did not take.

#include <algorithm>

#include "fake_state.h"

namespace win32_fake {
namespace {

using detail::Violation;

const HANDLE kConsoleInput = reinterpret_cast<HANDLE>(std::uintptr_t{0x50});
const HANDLE kConsoleOutput = reinterpret_cast<HANDLE>(std::uintptr_t{0x54});
const HANDLE kConsoleError = reinterpret_cast<HANDLE>(std::uintptr_t{0x58});

struct Console {
  Output output = Output::kConsole;
  std::size_t unitsPerWrite = SIZE_MAX;
  std::u16string written;  // what the console shows
  HANDLE outputFile = nullptr;

  Input input = Input::kConsoleInLineMode;
  HANDLE inputFile = nullptr;
  // Typed and not yet taken into a read: whole lines (each ending with "\r\n") and, last,
  // what was typed without Enter.
  std::vector<std::u16string> typed;
  // The rest of a line that a read took in part: it survives a flush of the input.
  std::u16string lineRest;
};

Console console;

bool IsConsoleInput(HANDLE handle) {
  return handle == kConsoleInput &&
         (console.input == Input::kConsoleInLineMode || console.input == Input::kConsoleKeys);
}

bool IsConsoleOutput(HANDLE handle) {
  return handle == kConsoleError ||
         (handle == kConsoleOutput && console.output == Output::kConsole);
}

std::vector<std::u16string> TypedLines(std::u16string_view typed) {
  std::vector<std::u16string> lines;
  while (!typed.empty()) {
    const std::size_t end = typed.find(u"\r\n");
    const std::size_t length = end == std::u16string_view::npos ? typed.size() : end + 2;
    lines.emplace_back(typed.substr(0, length));
    typed.remove_prefix(length);
  }
  return lines;
}

bool EndsLine(const std::u16string& text) { return text.ends_with(u"\r\n"); }

}  // namespace

namespace detail {

void ResetConsole() {
  console = Console{};
  LimitBytesPerWrite(SIZE_MAX);
}

}  // namespace detail

void SetStandardOutput(Output output, std::size_t unitsPerWrite) {
  console.output = output;
  console.unitsPerWrite = unitsPerWrite;
  detail::LimitBytesPerWrite(unitsPerWrite);
  if (output == Output::kRedirectedToFile) {
    console.outputFile = detail::OpenStandardFile("", GENERIC_WRITE);
  }
}

void SetStandardInput(Input input, std::u16string_view typed) {
  console.input = input;
  console.typed.clear();
  console.lineRest.clear();
  if (input == Input::kRedirectedFromFile) {
    console.inputFile = detail::OpenStandardFile(detail::Utf8(typed), GENERIC_READ);
  } else {
    console.typed = TypedLines(typed);
  }
}

std::string OutputText() {
  if (console.output == Output::kRedirectedToFile) {
    return detail::StandardFileBytes(console.outputFile);
  }
  return detail::Utf8(console.written);
}

std::u16string PendingInput() {
  std::u16string pending = console.lineRest;
  for (const std::u16string& piece : console.typed) pending += piece;
  return pending;
}

}  // namespace win32_fake

using namespace win32_fake;

HANDLE GetStdHandle(DWORD nStdHandle) {
  if (nStdHandle == STD_INPUT_HANDLE) {
    switch (console.input) {
      case Input::kConsoleInLineMode:
      case Input::kConsoleKeys:
        return kConsoleInput;
      case Input::kRedirectedFromFile:
        return console.inputFile;
      case Input::kNone:
        return nullptr;  // a process started without standard input
    }
  }
  if (nStdHandle == STD_OUTPUT_HANDLE) {
    return console.output == Output::kConsole ? kConsoleOutput : console.outputFile;
  }
  if (nStdHandle == STD_ERROR_HANDLE) return kConsoleError;
  detail::SetError(ERROR_INVALID_HANDLE);
  return INVALID_HANDLE_VALUE;
}

// Succeeds on a console handle only: the documented way to tell a console from a redirection.
BOOL GetConsoleMode(HANDLE hConsoleHandle, LPDWORD lpMode) {
  if (lpMode == nullptr) {
    Violation("GetConsoleMode", "lpMode is null");
    detail::SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (IsConsoleInput(hConsoleHandle)) {
    *lpMode = console.input == Input::kConsoleInLineMode
                  ? ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT
                  : ENABLE_PROCESSED_INPUT;
    return TRUE;
  }
  if (IsConsoleOutput(hConsoleHandle)) {
    *lpMode = ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT;
    return TRUE;
  }
  detail::SetError(ERROR_INVALID_HANDLE);
  return FALSE;
}

// Fails on a handle that is no console; counts characters; may write fewer than asked.
BOOL WriteConsoleW(HANDLE hConsoleOutput, const void* lpBuffer, DWORD nNumberOfCharsToWrite,
                   LPDWORD lpNumberOfCharsWritten, LPVOID lpReserved) {
  constexpr std::string_view call = "WriteConsoleW";
  if (lpReserved != nullptr) Violation(call, "lpReserved is not null");
  if (!IsConsoleOutput(hConsoleOutput)) {
    detail::SetError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (lpBuffer == nullptr && nNumberOfCharsToWrite > 0) Violation(call, "lpBuffer is null");
  const std::size_t count = std::min(std::size_t{nNumberOfCharsToWrite}, console.unitsPerWrite);
  const auto* units = static_cast<const wchar_t*>(lpBuffer);
  if (hConsoleOutput == kConsoleOutput) {
    for (std::size_t i = 0; i < count; ++i) console.written += static_cast<char16_t>(units[i]);
  }
  if (lpNumberOfCharsWritten != nullptr) *lpNumberOfCharsWritten = static_cast<DWORD>(count);
  return TRUE;
}

// In line mode a read returns once a line is complete, with its "\r\n", and what does not
// fit the buffer stays for the next read. A read for which nothing was typed would wait for
// the user, who in the test has nothing more to type.
BOOL ReadConsoleW(HANDLE hConsoleInput, LPVOID lpBuffer, DWORD nNumberOfCharsToRead,
                  LPDWORD lpNumberOfCharsRead, PCONSOLE_READCONSOLE_CONTROL /*pInputControl*/) {
  constexpr std::string_view call = "ReadConsoleW";
  if (!IsConsoleInput(hConsoleInput)) {
    detail::SetError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (lpBuffer == nullptr || lpNumberOfCharsRead == nullptr) {
    Violation(call, "lpBuffer and lpNumberOfCharsRead are required");
    detail::SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (console.lineRest.empty()) {
    if (console.input == Input::kConsoleInLineMode) {
      if (console.typed.empty() || !EndsLine(console.typed.front())) {
        Violation(call, "waits for a line that the user never ends with Enter");
        detail::SetError(ERROR_OPERATION_ABORTED);
        return FALSE;
      }
      console.lineRest = console.typed.front();
      console.typed.erase(console.typed.begin());
    } else {
      if (console.typed.empty()) {
        Violation(call, "waits for a key that the user never presses");
        detail::SetError(ERROR_OPERATION_ABORTED);
        return FALSE;
      }
      for (const std::u16string& piece : console.typed) console.lineRest += piece;
      console.typed.clear();
    }
  }
  const std::size_t count = std::min(std::size_t{nNumberOfCharsToRead}, console.lineRest.size());
  auto* units = static_cast<wchar_t*>(lpBuffer);
  for (std::size_t i = 0; i < count; ++i) units[i] = static_cast<wchar_t>(console.lineRest[i]);
  console.lineRest.erase(0, count);
  if (console.input == Input::kConsoleKeys && !console.lineRest.empty()) {
    console.typed.insert(console.typed.begin(), console.lineRest);  // keys not taken stay typed
    console.lineRest.clear();
  }
  *lpNumberOfCharsRead = static_cast<DWORD>(count);
  return TRUE;
}

// Drops what is typed and not yet taken; the console input handle carries GENERIC_WRITE.
BOOL FlushConsoleInputBuffer(HANDLE hConsoleInput) {
  if (!IsConsoleInput(hConsoleInput)) {
    Violation("FlushConsoleInputBuffer", "a handle that is no console input");
    detail::SetError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  console.typed.clear();
  return TRUE;
}
