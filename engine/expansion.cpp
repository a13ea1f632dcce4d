// Variable expansion: one pass over a script text that replaces every
// %NAME% by the variable's value and every %% by one percent sign.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>
#include <string>

#include "common/exceptions.h"
#include "common/text.h"
#include "engine/script_buffer.h"
#include "engine/script_parser.h"
#include "platform/text.h"
#include "platform/unicode.h"

namespace {
constexpr WCHAR kPercent = u'%';
constexpr std::size_t kMaxNameUnits = 31;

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

// A name for a person to read: UTF-8, an unpaired surrogate as U+FFFD.
std::string Utf8(LPCWSTR begin, LPCWSTR end) {
  std::string text;
  for (LPCWSTR unit = begin; unit < end; ++unit) {
    char32_t code = *unit;
    if (platform::IsHighSurrogate(code) && unit + 1 < end && platform::IsLowSurrogate(unit[1])) {
      code = platform::CodePointOf(code, *++unit);
    } else if (platform::IsHighSurrogate(code) || platform::IsLowSurrogate(code)) {
      code = platform::kReplacement;
    }
    char bytes[4];
    text.append(bytes, platform::PutCodePoint(code, bytes));
  }
  return text;
}

// The reason for a name that no variable has; without the name when there is
// no memory to spell it out.
std::string UndefinedVariable(LPCWSTR name, LPCWSTR closing) {
  try {
    return "undefined variable %" + Utf8(name, closing) + "%";
  } catch (const std::bad_alloc&) {
    return {};
  }
}

enum class Reference {
  kAppended,
  kNoClosingPercent,
  kNameTooLong,
  kUndefined,
  kOutOfMemory,
};

// The cursor stands on the first unit of a name after its opening percent
// sign. When the value is appended the cursor is left on the closing percent
// sign; otherwise it stays where it is.
Reference AppendVariable(LPCWSTR& cursor, CRegObject* registrar, CLookedUpVariables& lookedUp,
                         CScriptBuffer& buffer) {
  const LPCWSTR closing = FindUnitOrEnd(cursor, kPercent);
  if (*closing == 0) return Reference::kNoClosingPercent;
  const std::size_t nameUnits = static_cast<std::size_t>(closing - cursor);
  if (nameUnits > kMaxNameUnits) return Reference::kNameTooLong;
  const CLookedUpVariables::Variable* variable = lookedUp.Find(cursor, nameUnits);
  if (variable == nullptr) {
    WCHAR name[kMaxNameUnits + 1];
    CheckCopyResult(platform::wcsncpy_s(name, kMaxNameUnits + 1, cursor, nameUnits));
    const LPCWSTR value = registrar != nullptr ? registrar->LookUpValue(name) : nullptr;
    variable = lookedUp.Add(name, nameUnits, value);
    if (variable == nullptr) return Reference::kUndefined;
  }
  if (variable->valueUnits > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) ||
      !buffer.Append(variable->value, static_cast<std::int32_t>(variable->valueUnits))) {
    return Reference::kOutOfMemory;
  }
  cursor = closing;
  return Reference::kAppended;
}

constexpr std::string_view kOutOfMemory = "not enough memory to expand the script";

}  // namespace

HRESULT CScriptParser::ExpandScript(LPCWSTR text, LPWSTR* expanded) {
  if (text == nullptr || expanded == nullptr) return E_POINTER;
  *expanded = nullptr;
  substitutions.clear();

  // Every early return releases the block with the buffer.
  CScriptBuffer buffer(FirstCapacityFor(TextLength(text)));
  if (!buffer.HasBlock()) return Fail(E_OUTOFMEMORY, text, kOutOfMemory);

  CLookedUpVariables lookedUp;
  SetCursor(text);
  while (*cursor != 0) {
    if (*cursor != kPercent) {
      // The text up to the next percent sign, in one append: a percent sign
      // always begins a character step, so the run holds whole steps only.
      const LPCWSTR run = FindUnitOrEnd(cursor, kPercent);
      const std::size_t units = static_cast<std::size_t>(run - cursor);
      if (units > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) ||
          !buffer.Append(cursor, static_cast<std::int32_t>(units))) {
        return Fail(E_OUTOFMEMORY, cursor, kOutOfMemory);
      }
      cursor = run;
      continue;
    }
    const LPCWSTR reference = cursor;
    const std::int32_t valueStart = buffer.Length();
    cursor = NextCharacter(cursor);
    if (*cursor == kPercent) {
      if (!buffer.Append(&kPercent, 1)) return Fail(E_OUTOFMEMORY, reference, kOutOfMemory);
    } else {
      switch (AppendVariable(cursor, registrar, lookedUp, buffer)) {
        case Reference::kAppended:
          break;
        case Reference::kNoClosingPercent:
          return Fail(DISP_E_EXCEPTION, reference,
                      "expected a closing '%' after the variable name (a percent sign is "
                      "written '%%')");
        case Reference::kNameTooLong:
          return Fail(E_FAIL, reference, "expected a variable name of at most 31 units");
        case Reference::kUndefined:
          return Fail(DISP_E_EXCEPTION, reference,
                      UndefinedVariable(cursor, FindUnitOrEnd(cursor, kPercent)));
        case Reference::kOutOfMemory:
          return Fail(E_OUTOFMEMORY, reference, kOutOfMemory);
      }
    }
    cursor = NextCharacter(cursor);
    try {
      substitutions.push_back({static_cast<std::uint32_t>(valueStart),
                               static_cast<std::uint32_t>(buffer.Length() - valueStart),
                               ExtentOf(reference, cursor)});
    } catch (const std::bad_alloc&) {
      return Fail(E_OUTOFMEMORY, reference, kOutOfMemory);
    }
  }

  *expanded = buffer.HandOver();
  return S_OK;
}
