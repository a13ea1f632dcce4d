#pragma once
// The value kinds of a value clause and the helpers that turn its text into
// registry data. WriteValue itself is an operation of CScriptParser.

#include <cstdint>

#include "common/types.h"

// A value kind is an OLE Automation variant type code.
using VARTYPE = std::uint16_t;

inline constexpr VARTYPE VT_BSTR = 8;
inline constexpr VARTYPE VT_UI1 = 17;
inline constexpr VARTYPE VT_UI4 = 19;
inline constexpr VARTYPE VT_BYREF = 0x4000;

// The kinds that the type letters S, M, D and B stand for.
inline constexpr VARTYPE kStringKind = VT_BSTR;
// Automation has no multi-string type, so M takes the by-reference string code
// (0x4008): a code apart from S's that only selects the writer and never
// describes a variant the engine holds.
inline constexpr VARTYPE kMultiStringKind = VT_BYREF | VT_BSTR;
inline constexpr VARTYPE kNumberKind = VT_UI4;
inline constexpr VARTYPE kBytesKind = VT_UI1;

// The kind of a type token; the whole token must be one of the letters, in
// either case. False, and *kind untouched, for any other token.
bool ValueTypeFromLetter(LPCWSTR typeToken, VARTYPE* kind);

// The value of a hexadecimal digit; any other unit counts as 0.
BYTE HexDigitValue(WCHAR unit);
