#pragma once
// One run of a registry script: the cursor through its text and the registrar
// whose variables it expands. Every operation of the engine is declared here.

#include <cstddef>
#include <string_view>
#include <vector>

#include "common/hresult.h"
#include "engine/reg_object.h"
#include "engine/script_failure.h"
#include "engine/script_position.h"

class CRegistryKey;

// A token and its NUL; a token holds at most 4094 units.
inline constexpr std::size_t kTokenBufferUnits = 4096;
inline constexpr std::size_t kMaxTokenUnits = 4094;

// Nesting as deep as the registry holds keys below a root; a deeper block
// fails with HRESULT_FROM_WIN32(ERROR_STACK_OVERFLOW) instead of recursing.
inline constexpr int kMaxBlockDepth = 512;

// What a script run does with the keys and values that the script names.
enum class ScriptMode {
  kRegister,  // create the keys and write the values
  kRemove,    // delete the values, and the keys left without sub-keys
};

// What one level of the key block walk does. A run in register mode walks in
// kRegister; a run in remove mode, and the rollback of a failed register walk,
// walk in kRemove. Below a key that remove mode could not open, the walk only
// reads the statements so that the cursor ends up after the block: the
// read-only recovery walk, which touches nothing.
enum class WalkMode {
  kRegister,
  kRemove,
  kReadOnlyRecovery,
};

// The owner of a script text, told when a run has expanded the text into its
// own copy and reads it no more, so that a large text can be freed at once.
class IScriptTextOwner {
 public:
  virtual void ReleaseScriptText() = 0;
  // False when the owner knows that the text holds no percent sign, which
  // spares the run a search of the whole text for one.
  virtual bool MayHoldPercentSign() const = 0;

 protected:
  ~IScriptTextOwner() = default;
};

class CScriptParser {
 public:
  explicit CScriptParser(CRegObject* registrar) : registrar(registrar) {}
  CScriptParser(const CScriptParser&) = delete;
  CScriptParser& operator=(const CScriptParser&) = delete;

  // Expansion: engine/expansion.cpp.
  HRESULT ExpandScript(LPCWSTR text, LPWSTR* expanded);

  // Tokens: engine/tokens.cpp. Token buffers have kTokenBufferUnits units.
  // `due` says what the script should hold next; it becomes the failure's
  // reason when only blanks are left.
  void SkipBlanks();
  HRESULT ReadToken(WCHAR* token, std::string_view due = "expected another token");
  HRESULT SkipValueClause(WCHAR* token);
  // Reads the token that begins at `start` once more, leaving the cursor and
  // LastTokenStart as they were.
  HRESULT RereadToken(LPCWSTR start, WCHAR* token);

  // Runner: engine/script_runner.cpp.
  // `textOwner`, when given, is told once the text is not read any more.
  HRESULT RunScript(LPCWSTR text, ScriptMode mode, IScriptTextOwner* textOwner = nullptr);

  // Key block walk: engine/key_block.cpp.
  HRESULT ApplyKeyBlock(WCHAR* token, HKEY parent, WalkMode mode);

  // Value writing: engine/value_writer.cpp.
  HRESULT WriteValue(CRegistryKey& key, LPCWSTR valueName, WCHAR* token);

  LPCWSTR Cursor() const { return cursor; }
  void SetCursor(LPCWSTR position) { cursor = position; }
  // Where the token that ReadToken read last with success begins in the text:
  // ReadToken from there reads the same token again.
  LPCWSTR LastTokenStart() const { return lastTokenStart; }

  // Where the last RunScript that failed stopped; empty after one that succeeded.
  const ScriptFailure& Failure() const { return failure; }
  // Notes that the run fails with `result` at `at`, a place in the text being
  // read, for `reason`; returns `result`. The last failure noted before
  // RunScript returns is the one it reports, so a failure that a caller passes
  // over is replaced by the next one.
  HRESULT Fail(HRESULT result, LPCWSTR at, std::string_view reason);

 private:
  // Tokens: engine/tokens.cpp.
  HRESULT ReadPlainToken(LPCWSTR start, WCHAR* token);
  HRESULT ReadQuotedToken(LPCWSTR start, WCHAR* token);

  // Runner: engine/script_runner.cpp.
  HRESULT WalkRootBlocks(ScriptMode mode);
  void LocateFailure(LPCWSTR walkedText);

  LPCWSTR cursor = nullptr;
  LPCWSTR lastTokenStart = nullptr;
  CRegObject* registrar;
  // State of the key block walk shared by its levels (see engine/key_block.cpp):
  // the number of blocks being walked, and the name buffer, which holds the
  // name of a value statement or of a key that remove mode deletes. No level
  // needs it while a sub-block is walked, so it need not live on every level's
  // frame.
  int blockDepth = 0;
  // The failure of the run: where it was noted, and what ScriptFailure says
  // of it once the run ends. Expansion keeps its substitutions, so that a place
  // in the expanded text can be found in the script as given.
  LPCWSTR failureAt = nullptr;
  ScriptFailure failure;
  std::vector<Substitution> substitutions;
  WCHAR nameBuffer[kTokenBufferUnits];
};
