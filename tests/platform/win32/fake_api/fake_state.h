#pragma once
// What the parts of the fake share: the record of broken contracts, handle values, the
// reading of the callers' 16-bit text, and each part's reset and leak report.

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fake_system.h"
#include "support/printable_text.h"

namespace win32_fake::detail {

// Records a broken contract of `call`.
void Violation(std::string_view call, std::string_view what);

// A value no handle had before in this process, so that a handle used after it was closed
// is never taken for a newer one.
std::uintptr_t NewHandleValue();

// The caller's NUL-terminated text (a null pointer is the empty text).
std::u16string TextOf(const wchar_t* text);
// The registry's and the file system's case-insensitive form of a name.
std::u16string Folded(std::u16string_view name);
std::string Utf8(std::u16string_view text);

void SetError(DWORD code);

// Each part forgets everything at Reset, and says what the program left open.
void ResetRegistry();
void ResetFiles();
void ResetConsole();
void ResetMemory();
void ResetText();
void ResetShell();
void ResetLocks();
void ResetClock();
void AddRegistryLeaks(std::vector<std::string>& leaks);
void AddFileLeaks(std::vector<std::string>& leaks);
void AddMemoryLeaks(std::vector<std::string>& leaks);
void AddLockLeaks(std::vector<std::string>& leaks);

// The fake's clock, in milliseconds since the last Reset: only Sleep moves it.
std::uint64_t Now();

// The shell part is told of every registry change, to check that a notification comes
// after the last one.
void NoteRegistryChange(std::string_view call);
void AddShellViolations(std::vector<std::string>& violations);

// The files part serves the redirected standard handles.
HANDLE OpenStandardFile(std::string bytes, DWORD access);
std::string StandardFileBytes(HANDLE file);
void LimitBytesPerWrite(std::size_t bytes);

}  // namespace win32_fake::detail
