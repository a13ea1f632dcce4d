// The key block walk: the statements of one block, carried out on the keys
// below one parent key; a statement's own block is walked by a nested call.
//
// Register mode opens or creates the named keys and writes their values.
// Remove mode deletes the named values and, deepest first, each named key
// left without sub-keys unless marked "NoRemove"; below a key that could not
// be opened it only reads the statements (the read-only recovery walk).
#include "engine/key_block.h"

#include "common/text.h"
#include "engine/script_parser.h"
#include "platform/text.h"
#include "registry/registry_key.h"

namespace {

constexpr LPCWSTR kProtectedKeyNames[] = {
    u"AppID", u"CLSID",    u"Component Categories", u"FileType", u"Interface", u"Hardware",
    u"Mime",  u"SAM",      u"SECURITY",             u"SYSTEM",   u"Software",  u"TypeLib",
};

constexpr LPCWSTR kForceRemove = u"ForceRemove";
constexpr LPCWSTR kDelete = u"Delete";
constexpr LPCWSTR kNoRemove = u"NoRemove";
constexpr LPCWSTR kVal = u"Val";

// What the script should hold after a key's name, after a clause, and after a
// sub-block: a "}" if nothing else.
constexpr std::string_view kExpectedBlockEnd = "expected '}'";
constexpr std::string_view kExpectedPlainKeyName = "expected a key name without '\\'";

constexpr platform::REGSAM kReadWrite = platform::KEY_READ | platform::KEY_WRITE;

// Remove mode deletes a key under the first 259 units of its name.
constexpr std::size_t kRemovedNameUnits = 259;

// A block nested deeper than the registry holds keys is refused before the
// walk recurses into it, so a hostile script cannot exhaust the stack.
const HRESULT kNestingTooDeep = HRESULT_FROM_WIN32(platform::ERROR_STACK_OVERFLOW);

HRESULT FromStatus(LONG status) { return HRESULT_FROM_WIN32(static_cast<DWORD>(status)); }

// Only a token that is exactly "{" opens a sub-block.
bool OpensBlock(LPCWSTR token) { return token[0] == u'{' && token[1] == 0; }

bool BeginsClause(LPCWSTR token) { return token[0] == u'='; }

bool ContainsBackslash(LPCWSTR name) { return *FindUnitOrEnd(name, u'\\') != 0; }

// A key object over the parent's handle, which its owner keeps: let go of,
// never closed.
class CBorrowedKey {
 public:
  explicit CBorrowedKey(HKEY handle) { key.BorrowHandle(handle); }
  CBorrowedKey(const CBorrowedKey&) = delete;
  CBorrowedKey& operator=(const CBorrowedKey&) = delete;
  ~CBorrowedKey() { key.DropHandle(); }

  CRegistryKey& Key() { return key; }

 private:
  CRegistryKey key;
};

class CDepthCount {
 public:
  explicit CDepthCount(int& counter) : depth(counter) { ++depth; }
  CDepthCount(const CDepthCount&) = delete;
  CDepthCount& operator=(const CDepthCount&) = delete;
  ~CDepthCount() { --depth; }

 private:
  int& depth;
};

// What is left of a statement once the level has read it up to where its
// sub-block would begin.
enum class StatementRest {
  kNothing,       // the statement is complete
  kBlock,         // a "{" now opens the statement's sub-block
  kBlockThenKey,  // remove mode: the same, then the key is kept or deleted
};

// One level of the walk. Every statement starts with its first token in the
// token buffer and ends with the token after it there.
class CKeyBlockLevel {
 public:
  CKeyBlockLevel(CScriptParser& parser, WCHAR* token, WCHAR* nameBuffer, HKEY parent, WalkMode mode)
      : parser(parser), token(token), nameBuffer(nameBuffer), parent(parent), mode(mode) {}
  CKeyBlockLevel(const CKeyBlockLevel&) = delete;
  CKeyBlockLevel& operator=(const CKeyBlockLevel&) = delete;

  // Sub-blocks are walked from here and nowhere else, and the statements' work
  // is done in calls that have returned before, so that a level of nesting
  // costs the stack only this frame and ApplyKeyBlock's, in every build. The
  // calls are kept out of line for that: inlined, their locals would become
  // part of the frame that every level keeps while its sub-blocks are walked.
  HRESULT Walk() {
    HRESULT hr = parser.ReadToken(token, kExpectedBlockEnd);
    while (SUCCEEDED(hr) && token[0] != u'}') {
      hr = Statement();
      if (FAILED(hr) || rest == StatementRest::kNothing) continue;
      if (OpensBlock(token)) {
        hr = LeaveSubBlock(parser.ApplyKeyBlock(token, current.Handle(), SubBlockMode()));
      }
      if (SUCCEEDED(hr) && rest == StatementRest::kBlockThenKey) hr = SettleRemovedKey();
    }
    return hr;
  }

 private:
  [[gnu::noinline]] HRESULT Statement() {
    noRemove = false;
    rest = StatementRest::kNothing;
    HRESULT hr = S_OK;
    const bool forceRemove = EqualsIgnoringCase(token, kForceRemove);
    const bool deleteOnly = !forceRemove && EqualsIgnoringCase(token, kDelete);
    if (forceRemove || deleteOnly) {
      // The token after the modifier is always the name, whatever it says.
      hr = parser.ReadToken(token, forceRemove ? "expected a key name after 'ForceRemove'"
                                               : "expected a key name after 'Delete'");
      if (FAILED(hr)) return hr;
      if (mode == WalkMode::kRegister) {
        if (ContainsBackslash(token)) {
          return parser.Fail(DISP_E_EXCEPTION, parser.LastTokenStart(), kExpectedPlainKeyName);
        }
        if (IsRemovableKeyName(token)) {
          // A missing key, or a tree that cannot be deleted wholly, does not
          // stop the walk.
          CBorrowedKey below(parent);
          below.Key().DeleteKeyTree(token);
        }
        if (deleteOnly) return SkipClauseOfDeletedKey();
      }
    }
    if (EqualsIgnoringCase(token, kNoRemove)) {
      noRemove = true;
      if (FAILED(hr = parser.ReadToken(token, "expected a key name after 'NoRemove'"))) return hr;
    }
    if (EqualsIgnoringCase(token, kVal)) return ValueStatement();
    if (ContainsBackslash(token)) {
      return parser.Fail(DISP_E_EXCEPTION, parser.LastTokenStart(), kExpectedPlainKeyName);
    }
    return mode == WalkMode::kRegister ? RegisterKey() : RemoveKey();
  }

  // The block after a statement of register mode lies below the level's
  // current key; with no key statement before it on this level, that is no
  // key at all.
  void ExpectRegisterBlock() { rest = StatementRest::kBlock; }

  // Register mode walks every sub-block in its own mode; remove mode only
  // reads the block below a key that is not open.
  WalkMode SubBlockMode() const {
    if (mode == WalkMode::kRegister) return WalkMode::kRegister;
    return openStatus == platform::ERROR_SUCCESS ? WalkMode::kRemove : WalkMode::kReadOnlyRecovery;
  }

  // Register mode, "Delete name": the key is not created again, and the
  // current key stays what it was.
  HRESULT SkipClauseOfDeletedKey() {
    HRESULT hr = parser.ReadToken(token, kExpectedBlockEnd);
    if (SUCCEEDED(hr)) hr = parser.SkipValueClause(token);
    if (SUCCEEDED(hr)) ExpectRegisterBlock();
    return hr;
  }

  HRESULT ValueStatement() {
    WCHAR* const valueName = nameBuffer;
    constexpr std::string_view kExpectedClause = "expected '=' after the value name";
    HRESULT hr = parser.ReadToken(valueName, "expected a value name after 'Val'");
    const LPCWSTR valueNameStart = parser.LastTokenStart();
    if (SUCCEEDED(hr)) hr = parser.ReadToken(token, kExpectedClause);
    if (FAILED(hr)) return hr;
    if (!BeginsClause(token)) {
      return parser.Fail(DISP_E_EXCEPTION, parser.LastTokenStart(), kExpectedClause);
    }

    if (mode == WalkMode::kRegister) {
      {
        CBorrowedKey owner(parent);
        hr = parser.WriteValue(owner.Key(), valueName, token);
      }
      if (SUCCEEDED(hr)) ExpectRegisterBlock();
      return hr;
    }
    if (mode == WalkMode::kRemove && !noRemove) {
      hr = RemoveValueFromParent(valueName, valueNameStart);
      if (FAILED(hr)) return hr;
    }
    // No sub-block in remove mode: a "{" here is read as the next statement.
    return parser.SkipValueClause(token);
  }

  // `nameStart`: where the value's name stands in the text.
  HRESULT RemoveValueFromParent(LPCWSTR valueName, LPCWSTR nameStart) {
    CRegistryKey writable;
    LONG status = writable.OpenKey(parent, nullptr, platform::KEY_WRITE);
    if (status != platform::ERROR_SUCCESS) {
      return parser.Fail(FromStatus(status), nameStart, "cannot open the key to delete the value");
    }
    status = writable.RemoveValue(valueName);
    if (status != platform::ERROR_SUCCESS && status != platform::ERROR_FILE_NOT_FOUND) {
      return parser.Fail(FromStatus(status), nameStart, "cannot delete the value");
    }
    writable.CloseKey();
    return S_OK;
  }

  // Opens the key for reading and writing, else for reading only, else
  // creates it. The key of the level's previous statement is closed only by a
  // successful open or create.
  HRESULT RegisterKey() {
    LONG status = current.OpenKey(parent, token, kReadWrite);
    if (status != platform::ERROR_SUCCESS) status = current.OpenKey(parent, token, platform::KEY_READ);
    if (status != platform::ERROR_SUCCESS) {
      status = current.CreateKey(parent, token, nullptr, platform::REG_OPTION_NON_VOLATILE,
                                 kReadWrite, nullptr, nullptr);
    }
    if (status != platform::ERROR_SUCCESS) {
      return parser.Fail(FromStatus(status), parser.LastTokenStart(), "cannot create the key");
    }

    HRESULT hr = parser.ReadToken(token, kExpectedBlockEnd);
    if (SUCCEEDED(hr) && BeginsClause(token)) hr = parser.WriteValue(current, nullptr, token);
    if (SUCCEEDED(hr)) ExpectRegisterBlock();
    return hr;
  }

  // Remove mode up to the key's sub-block; SettleRemovedKey finishes it.
  HRESULT RemoveKey() {
    // The read-only recovery walk touches nothing: every key counts as not found.
    openStatus = platform::ERROR_FILE_NOT_FOUND;
    if (mode == WalkMode::kRemove) openStatus = current.OpenKey(parent, token, platform::KEY_READ);
    // The key is deleted, after its sub-block, under this name: the token in
    // the buffer, which is always the one read last.
    keyNameStart = parser.LastTokenStart();

    HRESULT hr = parser.ReadToken(token, kExpectedBlockEnd);
    if (SUCCEEDED(hr)) hr = parser.SkipValueClause(token);
    if (FAILED(hr)) return hr;
    rest = StatementRest::kBlockThenKey;
    return S_OK;
  }

  // After a sub-block: the read-only recovery walk's syntax failures are left
  // behind, but a block nested too deep ends the whole walk. The sub-block's
  // "}" is in the token buffer; the token after it is read.
  [[gnu::noinline]] HRESULT LeaveSubBlock(HRESULT subBlockResult) {
    if (FAILED(subBlockResult) &&
        (SubBlockMode() != WalkMode::kReadOnlyRecovery || subBlockResult == kNestingTooDeep)) {
      return subBlockResult;
    }
    return parser.ReadToken(token, kExpectedBlockEnd);
  }

  // Remove mode, once the key's sub-block is walked: an opened key without
  // sub-keys is deleted unless marked "NoRemove"; a missing key is no error.
  [[gnu::noinline]] HRESULT SettleRemovedKey() {
    if (openStatus != platform::ERROR_SUCCESS) {
      if (openStatus == platform::ERROR_FILE_NOT_FOUND) return S_OK;
      return parser.Fail(FromStatus(openStatus), keyNameStart, "cannot open the key");
    }
    const bool hasChildKeys = current.HasChildKeys();
    const LONG closeStatus = current.CloseKey();
    if (closeStatus != platform::ERROR_SUCCESS) {
      return parser.Fail(FromStatus(closeStatus), keyNameStart, "cannot close the key");
    }
    if (noRemove || hasChildKeys) return S_OK;
    // Values that the key still holds do not keep it.
    CBorrowedKey below(parent);
    const LONG deleteStatus = below.Key().DeleteChildKey(RemovedKeyName());
    if (deleteStatus == platform::ERROR_SUCCESS) return S_OK;
    return parser.Fail(FromStatus(deleteStatus), keyNameStart, "cannot delete the key");
  }

  // The name of the statement's key, read again from the text, where it
  // stands unchanged, into the name buffer, and cut to kRemovedNameUnits.
  // Keeping a copy on every level instead would cost each level of nesting
  // 520 bytes of stack.
  LPCWSTR RemovedKeyName() {
    parser.RereadToken(keyNameStart, nameBuffer);  // read with success once already
    if (TextLength(nameBuffer) > kRemovedNameUnits) nameBuffer[kRemovedNameUnits] = 0;
    return nameBuffer;
  }

  CScriptParser& parser;
  WCHAR* const token;
  WCHAR* const nameBuffer;
  const HKEY parent;
  const WalkMode mode;
  // The statement being walked.
  bool noRemove = false;
  StatementRest rest = StatementRest::kNothing;
  // Remove mode: the result of opening the statement's key, which decides how
  // its sub-block is walked, and where its name begins in the text.
  LONG openStatus = platform::ERROR_SUCCESS;
  LPCWSTR keyNameStart = nullptr;
  // Closed when the level ends, by success, failure or an exception.
  CRegistryKey current;
};

}  // namespace

// Ordinal and without regard to case, as the registry compares key names: in
// the user's language (Turkish, say) "Clsid" may differ from "CLSID", while
// the registry takes both for the same key.
bool IsRemovableKeyName(LPCWSTR name) {
  for (LPCWSTR protectedName : kProtectedKeyNames) {
    if (platform::CompareStringOrdinal(name, -1, protectedName, -1, platform::TRUE) ==
        platform::CSTR_EQUAL) {
      return false;
    }
  }
  return true;
}

HRESULT CScriptParser::ApplyKeyBlock(WCHAR* token, HKEY parent, WalkMode mode) {
  const CDepthCount depth(blockDepth);
  if (blockDepth > kMaxBlockDepth) {
    return Fail(kNestingTooDeep, lastTokenStart, "expected blocks nested at most 512 deep");
  }
  CKeyBlockLevel level(*this, token, nameBuffer, parent, mode);
  return level.Walk();
}
