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

namespace text_detail {
// An ASCII letter or digit, in upper case; 0 for any other unit.
inline WCHAR FoldedAlphanumeric(WCHAR unit) {
  if (unit >= u'a' && unit <= u'z') return static_cast<WCHAR>(unit - (u'a' - u'A'));
  if ((unit >= u'A' && unit <= u'Z') || (unit >= u'0' && unit <= u'9')) return unit;
  return 0;
}

// EqualsIgnoringCase once the first units have not told the strings apart.
bool EqualsIgnoringCaseFromStart(LPCWSTR left, LPCWSTR right);
}  // namespace text_detail

// Case-insensitive comparison of two whole strings. Two strings that begin
// with different letters or digits are told apart inline: the engine compares
// every statement's first token with each keyword, and nearly all differ at
// once. Where the platform's comparison folds each unit alone, letters and
// digits of ASCII are then compared here with their case folded, as a keyword
// in another case ("val") is common; any other unit where the two differ is
// left to the platform's comparison of the whole strings.
inline bool EqualsIgnoringCase(LPCWSTR left, LPCWSTR right) {
  if (left != nullptr && right != nullptr) {
    // A keyword's first letter folds when the call is compiled.
    const WCHAR leftFirst = text_detail::FoldedAlphanumeric(left[0]);
    const WCHAR rightFirst = text_detail::FoldedAlphanumeric(right[0]);
    if (leftFirst != 0 && rightFirst != 0 && leftFirst != rightFirst) return false;
  }
  return text_detail::EqualsIgnoringCaseFromStart(left, right);
}

// The number of UTF-16 units before the terminating NUL.
std::size_t TextLength(LPCWSTR text);

// The first position at or after `text` that holds `unit` or the terminating
// NUL. Nearly all the characters the engine looks for start a character step
// of their own, so a run without them can be passed over, or copied, as a
// whole.
LPCWSTR FindUnitOrEnd(LPCWSTR text, WCHAR unit);
