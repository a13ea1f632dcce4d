#pragma once
// UTF-16 <-> UTF-8 for what the stand-ins hand to the system: paths and
// console output.

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace platform::posix {

inline bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
inline bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Appends the UTF-8 form of `units` UTF-16 units. An unpaired surrogate
// becomes U+FFFD, or fails the conversion (false) when `strict` is set.
bool AppendUtf8(std::string& out, const WCHAR* text, std::size_t units, bool strict);

// Replaces `out` with the UTF-16 form of UTF-8 bytes; false for bytes that
// are not UTF-8 (no overlong forms, no encoded surrogates, nothing past U+10FFFF).
bool DecodeUtf8(std::string_view bytes, std::u16string& out);

}  // namespace platform::posix
