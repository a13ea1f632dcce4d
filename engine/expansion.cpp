// Variable expansion: one pass over a script text that replaces every
// %NAME% by the variable's value and every %% by one percent sign.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/exceptions.h"
#include "common/text.h"
#include "engine/script_buffer.h"
#include "engine/script_parser.h"
#include "platform/page_reads.h"
#include "platform/text.h"

namespace {
constexpr WCHAR kPercent = u'%';
constexpr std::size_t kMaxNameUnits = 31;

// The first percent sign or NUL at or after `text`. A variable's name is
// short: its end is looked for in one block first.
#if defined(__SSE2__)
LPCWSTR FindPercentOrEnd(LPCWSTR text) {
  constexpr std::size_t kBlockUnits = 16;
  if (platform::BlockStaysInPage(text, kBlockUnits * sizeof(WCHAR))) {
    const unsigned mask =
        platform::UnitOrEndMask(platform::LoadSixteenUnitsPastEnd(text), kPercent);
    if (mask != 0) return text + std::countr_zero(mask);
  }
  return FindUnitOrEnd(text, kPercent);
}
#else
LPCWSTR FindPercentOrEnd(LPCWSTR text) { return FindUnitOrEnd(text, kPercent); }
#endif

// Twice the text's length, so that most scripts expand without growing.
std::int32_t FirstCapacityFor(std::size_t textUnits) {
  constexpr std::size_t kLargest = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(std::min(textUnits, kLargest / 2) * 2);
}

// Names are short, and those of different variables differ early.
bool SameUnits(LPCWSTR left, LPCWSTR right, std::size_t units) {
  for (std::size_t i = 0; i < units; ++i) {
    if (left[i] != right[i]) return false;
  }
  return true;
}

// The variables one pass has looked up. A script refers to the same few
// variables again and again, and they do not change while it is expanded, so
// each name is looked up under the registrar's lock once per pass.
class CLookedUpVariables {
 public:
  struct Variable {
    WCHAR name[kMaxNameUnits + 1];
    std::size_t nameUnits;
    LPCWSTR value;
    std::size_t valueUnits;
  };

  const Variable* Find(LPCWSTR name, std::size_t nameUnits) const {
    for (std::size_t i = 0; i < count; ++i) {
      const Variable& variable = variables[i];
      if (variable.nameUnits == nameUnits && SameUnits(name, variable.name, nameUnits)) {
        return &variable;
      }
    }
    return nullptr;
  }

  // The name (terminated) and its value; null when the value is null. A name
  // beyond the few kept is looked up each time.
  const Variable* Add(const WCHAR (&name)[kMaxNameUnits + 1], std::size_t nameUnits,
                      LPCWSTR value) {
    if (value == nullptr) return nullptr;
    Variable& variable = count < kKept ? variables[count++] : spare;
    std::copy(name, name + nameUnits + 1, variable.name);
    variable.nameUnits = nameUnits;
    variable.value = value;
    variable.valueUnits = TextLength(value);
    return &variable;
  }

 private:
  static constexpr std::size_t kKept = 4;
  Variable variables[kKept];
  Variable spare;
  std::size_t count = 0;
};

// The cursor stands on the first unit of a name after its opening percent
// sign. On success it is left on the closing percent sign; on failure it
// stays where it is.
HRESULT AppendVariable(LPCWSTR& cursor, CRegObject* registrar, CLookedUpVariables& lookedUp,
                       CScriptBuffer& buffer) {
  const LPCWSTR closing = FindPercentOrEnd(cursor);
  if (*closing == 0) return DISP_E_EXCEPTION;

  const std::size_t nameUnits = static_cast<std::size_t>(closing - cursor);
  if (nameUnits > kMaxNameUnits) return E_FAIL;
  const CLookedUpVariables::Variable* variable = lookedUp.Find(cursor, nameUnits);
  if (variable == nullptr) {
    WCHAR name[kMaxNameUnits + 1];
    CheckCopyResult(platform::wcsncpy_s(name, kMaxNameUnits + 1, cursor, nameUnits));
    const LPCWSTR value = registrar != nullptr ? registrar->LookUpValue(name) : nullptr;
    variable = lookedUp.Add(name, nameUnits, value);
    if (variable == nullptr) return DISP_E_EXCEPTION;
  }
  if (variable->valueUnits > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) ||
      !buffer.Append(variable->value, static_cast<std::int32_t>(variable->valueUnits))) {
    return E_OUTOFMEMORY;
  }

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

  CLookedUpVariables lookedUp;
  SetCursor(text);
  while (*cursor != 0) {
    if (*cursor != kPercent) {
      // The text up to the next percent sign, in one append: a percent sign
      // always begins a character step, so the run holds whole steps only.
      const LPCWSTR run = buffer.AppendUpTo(cursor, kPercent);
      if (run == nullptr) return E_OUTOFMEMORY;
      cursor = run;
      continue;
    }
    cursor = NextCharacter(cursor);
    if (*cursor == kPercent) {
      if (!buffer.Append(&kPercent, 1)) return E_OUTOFMEMORY;
    } else {
      const HRESULT hr = AppendVariable(cursor, registrar, lookedUp, buffer);
      if (FAILED(hr)) return hr;
    }
    cursor = NextCharacter(cursor);
  }

  *expanded = buffer.HandOver();
  return S_OK;
}
