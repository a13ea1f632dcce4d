#pragma once
// Standard output and input of the console.

#include <cstddef>

#include "platform/platform.h"

namespace platform {

// Writes UTF-16 text to standard output (converted to what the console takes)
// and flushes it.
void WriteStandardOutput(LPCWSTR text, std::size_t units);

// Waits for one character of standard input; returns at once at end of input.
void ReadOneInputCharacter();

}  // namespace platform
