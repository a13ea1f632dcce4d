// Value writing: turns a value clause (type letter and value text) into
// registry data and writes it through a CRegistryKey.
#include "engine/value_writer.h"

#include <array>
#include <cstring>

#include "common/exceptions.h"
#include "common/scratch_buffer.h"
#include "common/text.h"
#include "engine/script_parser.h"
#include "platform/text.h"
#include "registry/registry_key.h"

namespace {

// Short values are converted inside the object; longer ones take the heap.
constexpr std::size_t kScratchInsideBytes = 256;

struct ValueTypeRow {
  LPCWSTR letter;
  VARTYPE kind;
};

constexpr ValueTypeRow kValueTypes[] = {
    {u"S", kStringKind},
    {u"M", kMultiStringKind},
    {u"D", kNumberKind},
    {u"B", kBytesKind},
};

// The kind of each one-unit ASCII type token, both cases of a letter alike; 0
// for none (no kind is 0). Made from the table, so the two cannot disagree.
constexpr std::array<VARTYPE, 0x80> kKindOfAsciiLetter = [] {
  std::array<VARTYPE, 0x80> kinds{};
  for (const ValueTypeRow& row : kValueTypes) {
    const WCHAR upper = row.letter[0];
    kinds[upper] = row.kind;
    kinds[upper + (u'a' - u'A')] = row.kind;
  }
  return kinds;
}();

// B: two hexadecimal digits per byte, the first the high half, for a text of
// an even number of units. Sets *status to the registry's answer, or returns
// a failure of its own.
HRESULT WriteBytesClause(CRegistryKey& key, LPCWSTR valueName, LPCWSTR text, LONG* status) {
  const std::size_t digits = TextLength(text);
  const std::size_t count = digits / 2;

  CScratchBuffer<kScratchInsideBytes> scratch;
  BYTE* bytes = nullptr;
  try {
    bytes = static_cast<BYTE*>(scratch.Allocate(count));
  } catch (const CZurregException&) {
    // A byte value that cannot be built fails as a malformed one does. The item's
    // report line shows this code, so it stays E_FAIL and not E_OUTOFMEMORY.
    return E_FAIL;
  }
  std::memset(bytes, 0, count);
  for (std::size_t i = 0; i < digits; ++i) {
    const BYTE digit = HexDigitValue(text[i]);
    bytes[i / 2] |= (i % 2 == 0) ? static_cast<BYTE>(digit << 4) : digit;
  }
  *status = key.WriteBinary(valueName, bytes, static_cast<DWORD>(count));
  return S_OK;
}

// M: the text cut into strings at each backslash-zero pair, closed by an
// empty string. The value ends at its first empty string, so an empty
// element in the text ends it there.
HRESULT WriteMultiStringClause(CRegistryKey& key, LPCWSTR valueName, LPCWSTR text, LONG* status) {
  CScratchBuffer<kScratchInsideBytes> scratch;
  WCHAR* strings = nullptr;
  try {
    strings = scratch.AllocateUnits(TextLength(text) + 2);
  } catch (const CZurregException&) {
    // Unlike a byte value, a multi-string reports the refused memory as such:
    // 0x8007000E, which equals E_OUTOFMEMORY.
    return HRESULT_FROM_WIN32(platform::ERROR_OUTOFMEMORY);
  }
  // Each scanned unit or pair gives at most one unit, so the output fits.
  WCHAR* out = strings;
  LPCWSTR scan = text;
  while (*scan != 0) {
    LPCWSTR next = NextCharacter(scan);
    if (*scan == u'\\' && *next == u'0') {
      *out++ = 0;
      scan = NextCharacter(next);
    } else {
      *out++ = *scan++;
    }
  }
  *out++ = 0;
  *out = 0;
  *status = key.WriteMultiString(valueName, strings);
  return S_OK;
}

}  // namespace

namespace {

// Any other token, compared with each letter in the table's order.
[[gnu::noinline]] bool ValueTypeFromOtherToken(LPCWSTR typeToken, VARTYPE* kind) {
  for (const ValueTypeRow& row : kValueTypes) {
    if (EqualsIgnoringCase(typeToken, row.letter)) {
      *kind = row.kind;
      return true;
    }
  }
  return false;
}

}  // namespace

bool ValueTypeFromLetter(LPCWSTR typeToken, VARTYPE* kind) {
  // A one-unit ASCII token, as nearly every script writes the type, equals a
  // letter in any case without the comparison.
  if (typeToken[0] != 0 && typeToken[0] < 0x80 && typeToken[1] == 0) {
    const VARTYPE found = kKindOfAsciiLetter[typeToken[0]];
    if (found == 0) return false;
    *kind = found;
    return true;
  }
  return ValueTypeFromOtherToken(typeToken, kind);
}

BYTE HexDigitValue(WCHAR unit) {
  if (unit >= u'0' && unit <= u'9') return static_cast<BYTE>(unit - u'0');
  if (unit >= u'A' && unit <= u'F') return static_cast<BYTE>(unit - u'A' + 10);
  if (unit >= u'a' && unit <= u'f') return static_cast<BYTE>(unit - u'a' + 10);
  return 0;
}

// The caller's token buffer holds the clause's "=" token. On success it holds
// the token after the clause; a failure before the write leaves it untouched.
HRESULT CScriptParser::WriteValue(CRegistryKey& key, LPCWSTR valueName, WCHAR* token) {
  // The type token and then the value token; only the kind outlives the letter.
  constexpr std::string_view kExpectedType = "expected a value type after '='";
  constexpr std::string_view kNoMemory = "not enough memory for the value";
  WCHAR text[kTokenBufferUnits];
  HRESULT hr = ReadToken(text, kExpectedType);
  if (FAILED(hr)) return hr;
  VARTYPE kind = 0;
  if (!ValueTypeFromLetter(text, &kind)) return Fail(DISP_E_EXCEPTION, lastTokenStart, kExpectedType);
  hr = ReadToken(text, "expected a value after its type");
  if (FAILED(hr)) return hr;
  const LPCWSTR valueStart = lastTokenStart;

  LONG status = platform::ERROR_SUCCESS;
  switch (kind) {
    case kStringKind:
      status = key.WriteString(valueName, text, platform::REG_SZ);
      break;
    case kNumberKind: {
      ULONG number = 0;
      hr = platform::VarUI4FromStr(text, 0, 0, &number);
      if (FAILED(hr)) return Fail(hr, valueStart, "expected a number from 0 to 4294967295");
      status = key.WriteDword(valueName, number);
      break;
    }
    case kBytesKind:
      if (TextLength(text) % 2 != 0) {
        return Fail(E_FAIL, valueStart, "expected an even number of hexadecimal digits");
      }
      hr = WriteBytesClause(key, valueName, text, &status);
      if (FAILED(hr)) return Fail(hr, valueStart, kNoMemory);
      break;
    case kMultiStringKind:
      hr = WriteMultiStringClause(key, valueName, text, &status);
      if (FAILED(hr)) return Fail(hr, valueStart, kNoMemory);
      break;
  }
  if (status != platform::ERROR_SUCCESS) {
    return Fail(HRESULT_FROM_WIN32(static_cast<DWORD>(status)), valueStart,
                "cannot write the value");
  }
  return ReadToken(token, "expected '}'");
}
