#pragma once
// UTF-16 <-> UTF-8 for what the stand-ins hand to the system: paths and
// console output.

#include <string>
#include <string_view>

#include "platform/platform.h"
#include "platform/unicode.h"

namespace platform::posix {

using platform::IsHighSurrogate;
using platform::IsLowSurrogate;
using platform::kReplacement;
using platform::PutCodePoint;

// Appends the UTF-8 form of `units` UTF-16 units. An unpaired surrogate
// becomes U+FFFD, or fails the conversion (false) when `strict` is set.
bool AppendUtf8(std::string& out, const WCHAR* text, std::size_t units, bool strict);

// Replaces `out` with the UTF-16 form of UTF-8 bytes; false for bytes that
// are not UTF-8 (no overlong forms, no encoded surrogates, nothing past U+10FFFF).
bool DecodeUtf8(std::string_view bytes, std::u16string& out);

}  // namespace platform::posix
