#pragma once
// Text helpers over the platform's character functions.

#include <cstddef>

#include "common/types.h"

// The position of the next character (one step; a NUL is never passed).
LPCWSTR NextCharacter(LPCWSTR position);

// Case-insensitive comparison of two whole strings.
bool EqualsIgnoringCase(LPCWSTR left, LPCWSTR right);

// The number of UTF-16 units before the terminating NUL.
std::size_t TextLength(LPCWSTR text);
