/*
 * Keeps the list of violations and the last-error code, and converts text for the other parts.
 * Fake API calls add to the list through Violation; a test reads it back through Violations. Reset
 * clears both and then has each part forget its own state, while Leaks is gathered from the parts
 * on request.
 */
#include "fake_state.h"

#include <cstdio>

namespace win32_fake {
namespace {

std::vector<std::string> violations;
// Reset leaves this alone, so values stay unique across runs; the first one handed out is 0x1004.
std::uintptr_t lastHandleValue = 0x1000;
// One per thread, as in Windows, so Reset clears only the calling thread's code.
thread_local DWORD lastError = ERROR_SUCCESS;

}  // namespace

namespace detail {

void Violation(std::string_view call, std::string_view what) {
  violations.push_back(std::string(call) + ": " + std::string(what));
}

std::uintptr_t NewHandleValue() { return lastHandleValue += 4; }

std::u16string TextOf(const wchar_t* text) {
  std::u16string units;
  if (text == nullptr) return units;
  for (; *text != 0; ++text) units += static_cast<char16_t>(*text);
  return units;
}

// The upper case of ASCII and Latin-1 letters, independent of any language, as the registry
// and the file system compare names.
std::u16string Folded(std::u16string_view name) {
  std::u16string folded(name);
  for (char16_t& unit : folded) {
    // 0xF7 is the division sign, not a letter, and 0xFF is left out because its capital, U+0178,
    // lies outside Latin-1. For example, 0xE9 becomes 0xC9.
    if ((unit >= u'a' && unit <= u'z') || (unit >= 0xE0 && unit <= 0xFE && unit != 0xF7)) {
      unit = static_cast<char16_t>(unit - 0x20);
    }
  }
  return folded;
}

std::string Utf8(std::u16string_view text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::uint32_t code = text[i];
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // Stepping i here consumes the low surrogate too: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
      // 0x1F600.
      code = 0x10000 + ((code - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      // A lone surrogate has no UTF-8 form.
      code = 0xFFFD;
    }
    if (code < 0x80) {
      bytes += static_cast<char>(code);
    } else if (code < 0x800) {
      bytes += static_cast<char>(0xC0 | (code >> 6));
      bytes += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      bytes += static_cast<char>(0xE0 | (code >> 12));
      bytes += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      bytes += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      bytes += static_cast<char>(0xF0 | (code >> 18));
      bytes += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      bytes += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      bytes += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return bytes;
}

void SetError(DWORD code) { lastError = code; }

}  // namespace detail

void Reset() {
  violations.clear();
  lastError = ERROR_SUCCESS;
  detail::ResetRegistry();
  detail::ResetFiles();
  detail::ResetConsole();
  detail::ResetMemory();
  detail::ResetText();
  detail::ResetShell();
  detail::ResetLocks();
  detail::ResetClock();
}

std::vector<std::string> Violations() {
  // Works on a copy because an unannounced registry change is only provisional: a later
  // SHChangeNotify clears it, and repeated calls must not add it twice.
  std::vector<std::string> all = violations;
  detail::AddShellViolations(all);
  return all;
}

std::vector<std::string> Leaks() {
  std::vector<std::string> leaks;
  detail::AddRegistryLeaks(leaks);
  detail::AddFileLeaks(leaks);
  detail::AddMemoryLeaks(leaks);
  detail::AddLockLeaks(leaks);
  return leaks;
}

}  // namespace win32_fake

DWORD GetLastError() { return win32_fake::lastError; }
void SetLastError(DWORD dwErrCode) { win32_fake::lastError = dwErrCode; }
