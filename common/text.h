#pragma once
// Text helpers over the platform's character functions.

#include <cstddef>

#include "common/types.h"
#include "platform/text.h"

// The position of the next character (one step; a NUL is never passed).
// An ASCII unit followed by another (or by the NUL) is one step on every
// platform; that case, nearly every step of a script, is taken inline.
inline LPCWSTR NextCharacter(LPCWSTR position) {
  if (position[0] != 0 && position[0] < 0x80 && position[1] < 0x80) return position + 1;
  return platform::CharNextW(position);
}

// Case-insensitive comparison of two whole strings.
bool EqualsIgnoringCase(LPCWSTR left, LPCWSTR right);

// The number of UTF-16 units before the terminating NUL.
std::size_t TextLength(LPCWSTR text);

// The first position at or after `text` that holds `unit` or the terminating
// NUL, found many units at a time. Nearly all the characters the engine looks
// for start a character step of their own, so a run without them can be
// passed over, or copied, as a whole.
LPCWSTR FindUnitOrEnd(LPCWSTR text, WCHAR unit);
