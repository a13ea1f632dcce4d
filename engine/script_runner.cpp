// The script runner: expands a script, then walks its root blocks one after
// the other. A root block that fails in register mode is walked again in
// remove mode at once, to take back what it names.
#include <cstdint>
#include <new>
#include <utility>

#include "common/text.h"
#include "engine/script_parser.h"
#include "platform/memory.h"
#include "platform/registry.h"

namespace {

struct RootKeyRow {
  LPCWSTR name;
  std::uintptr_t key;
};

// The short and the full names of the predefined roots. A name is compared
// whole and ignoring case, and no two rows share a name, so at most one row
// matches and the order of the rows means nothing.
constexpr RootKeyRow kRootKeyTable[] = {
    {u"HKCR", 0x80000000u},
    {u"HKCU", 0x80000001u},
    {u"HKLM", 0x80000002u},
    {u"HKU", 0x80000003u},
    {u"HKPD", 0x80000004u},
    {u"HKDD", 0x80000006u},
    {u"HKCC", 0x80000005u},
    {u"HKEY_CLASSES_ROOT", 0x80000000u},
    {u"HKEY_CURRENT_USER", 0x80000001u},
    {u"HKEY_LOCAL_MACHINE", 0x80000002u},
    {u"HKEY_USERS", 0x80000003u},
    {u"HKEY_PERFORMANCE_DATA", 0x80000004u},
    {u"HKEY_DYN_DATA", 0x80000006u},
    {u"HKEY_CURRENT_CONFIG", 0x80000005u},
};

bool FindRootKey(LPCWSTR name, HKEY* root) {
  for (const RootKeyRow& row : kRootKeyTable) {
    if (EqualsIgnoringCase(name, row.name)) {
      *root = platform::PredefinedKey(row.key);
      return true;
    }
  }
  return false;
}

// The expanded text, released on every way out of the run; the cursor, which
// points into it, is cleared with it.
class CExpandedText {
 public:
  CExpandedText(LPWSTR text, CScriptParser& parser) : text(text), parser(parser) {}
  CExpandedText(const CExpandedText&) = delete;
  CExpandedText& operator=(const CExpandedText&) = delete;
  ~CExpandedText() {
    parser.SetCursor(nullptr);
    platform::CoTaskMemFree(text);
  }

 private:
  LPWSTR text;
  CScriptParser& parser;
};

}  // namespace

HRESULT CScriptParser::Fail(HRESULT result, LPCWSTR at, std::string_view reason) {
  failureAt = at;
  try {
    failure.expected = reason;
  } catch (const std::bad_alloc&) {
    failure.expected.clear();  // the place is still known
  }
  return result;
}

void CScriptParser::LocateFailure(LPCWSTR walkedText) {
  if (walkedText == nullptr || failureAt == nullptr) return;
  const ScriptPosition position = PositionInScript(walkedText, failureAt, substitutions);
  failure.line = position.line;
  failure.column = position.column;
}

HRESULT CScriptParser::RunScript(LPCWSTR text, ScriptMode mode, IScriptTextOwner* textOwner) {
  failure = {};
  failureAt = nullptr;
  substitutions.clear();
  // A script without a percent sign expands to itself: it is walked where it
  // is, without a copy. The text is only read either way.
  LPWSTR expanded = nullptr;
  const bool mayHoldPercentSign = textOwner == nullptr || textOwner->MayHoldPercentSign();
  if (text == nullptr || (mayHoldPercentSign && *FindUnitOrEnd(text, u'%') != 0)) {
    const HRESULT hr = ExpandScript(text, &expanded);
    if (FAILED(hr)) {
      // Nothing was handed over, and the failure is a place in the script itself.
      substitutions.clear();
      LocateFailure(text);
      return hr;
    }
    if (textOwner != nullptr) textOwner->ReleaseScriptText();
  }
  const CExpandedText owner(expanded, *this);
  const LPCWSTR walkedText = expanded != nullptr ? expanded : text;
  SetCursor(walkedText);
  const HRESULT hr = WalkRootBlocks(mode);
  if (FAILED(hr)) {
    LocateFailure(walkedText);
  } else {
    failure = {};
  }
  return hr;
}

HRESULT CScriptParser::WalkRootBlocks(ScriptMode mode) {
  if (*cursor == 0) return S_OK;

  // The run's one token buffer, lent to every level of the walk.
  WCHAR token[kTokenBufferUnits];
  HRESULT hr = S_OK;
  for (;;) {
    if (FAILED(hr = ReadToken(token, "expected a root key name such as HKCR"))) return hr;
    HKEY root = nullptr;
    if (!FindRootKey(token, &root)) {
      return Fail(DISP_E_EXCEPTION, lastTokenStart, "expected a root key name such as HKCR");
    }
    if (FAILED(hr = ReadToken(token, "expected '{' after the root key name"))) return hr;
    if (token[0] != u'{') {
      return Fail(DISP_E_EXCEPTION, lastTokenStart, "expected '{' after the root key name");
    }

    if (mode == ScriptMode::kRegister) {
      const LPCWSTR rollbackPoint = cursor;
      hr = ApplyKeyBlock(token, root, WalkMode::kRegister);
      if (FAILED(hr)) {
        // The rollback starts at the block's first statement, however deep
        // the failure was; neither its result nor where it stops replaces the
        // first failure.
        const LPCWSTR failedAt = failureAt;
        ScriptFailure failedFor = std::move(failure);
        SetCursor(rollbackPoint);
        ApplyKeyBlock(token, root, WalkMode::kRemove);
        failureAt = failedAt;
        failure = std::move(failedFor);
        return hr;
      }
    } else {
      if (FAILED(hr = ApplyKeyBlock(token, root, WalkMode::kRemove))) return hr;
    }

    SkipBlanks();
    if (*cursor == 0) return S_OK;
  }
}
