// Variable expansion: one pass over a script text that replaces every
// %NAME% by the variable's value and every %% by one percent sign.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "common/exceptions.h"
#include "common/text.h"
#include "engine/script_buffer.h"
#include "engine/script_parser.h"
#include "platform/text.h"

namespace {
constexpr WCHAR kPercent = u'%';
constexpr std::size_t kMaxNameUnits = 31;

// Twice the text's length, so that most scripts expand without growing.
std::int32_t FirstCapacityFor(std::size_t textUnits) {
  constexpr std::size_t kLargest = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(std::min(textUnits, kLargest / 2) * 2);
}

// The cursor stands on the first unit of a name after its opening percent
// sign. On success it is left on the closing percent sign; on failure it
// stays where it is.
HRESULT AppendVariable(LPCWSTR& cursor, CRegObject* registrar, CScriptBuffer& buffer) {
  const LPCWSTR closing = FindUnitOrEnd(cursor, kPercent);
  if (*closing == 0) return DISP_E_EXCEPTION;

  const std::size_t nameUnits = static_cast<std::size_t>(closing - cursor);
  if (nameUnits > kMaxNameUnits) return E_FAIL;
  WCHAR name[kMaxNameUnits + 1];
  CheckCopyResult(platform::wcsncpy_s(name, kMaxNameUnits + 1, cursor, nameUnits));

  const LPCWSTR value = registrar != nullptr ? registrar->LookUpValue(name) : nullptr;
  if (value == nullptr) return DISP_E_EXCEPTION;
  if (!buffer.AppendString(value)) return E_OUTOFMEMORY;

  cursor = closing;
  return S_OK;
}

}  // namespace

HRESULT CScriptParser::ExpandScript(LPCWSTR text, LPWSTR* expanded) {
  if (text == nullptr || expanded == nullptr) return E_POINTER;
  *expanded = nullptr;

  // Every early return releases the block with the buffer.
  CScriptBuffer buffer(FirstCapacityFor(TextLength(text)));
  if (!buffer.HasBlock()) return E_OUTOFMEMORY;

  cursor = text;
  while (*cursor != 0) {
    if (*cursor != kPercent) {
      // The text up to the next percent sign, in one append: a percent sign
      // always begins a character step, so the run holds whole steps only.
      const LPCWSTR run = FindUnitOrEnd(cursor, kPercent);
      if (!buffer.Append(cursor, static_cast<std::int32_t>(run - cursor))) return E_OUTOFMEMORY;
      cursor = run;
      continue;
    }
    cursor = NextCharacter(cursor);
    if (*cursor == kPercent) {
      if (!buffer.Append(&kPercent, 1)) return E_OUTOFMEMORY;
    } else {
      const HRESULT hr = AppendVariable(cursor, registrar, buffer);
      if (FAILED(hr)) return hr;
    }
    cursor = NextCharacter(cursor);
  }

  *expanded = buffer.HandOver();
  return S_OK;
}
