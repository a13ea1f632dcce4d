#pragma once
// One run of a registry script: the cursor through its text and the registrar
// whose variables it expands. Every operation of the engine is declared here.

#include <cstddef>

#include "common/hresult.h"
#include "engine/reg_object.h"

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

class CScriptParser {
 public:
  explicit CScriptParser(CRegObject* registrar) : registrar(registrar) {}
  CScriptParser(const CScriptParser&) = delete;
  CScriptParser& operator=(const CScriptParser&) = delete;

  // Expansion: engine/expansion.cpp.
  HRESULT ExpandScript(LPCWSTR text, LPWSTR* expanded);

  // Tokens: engine/tokens.cpp. Token buffers have kTokenBufferUnits units.
  void SkipBlanks();
  HRESULT ReadToken(WCHAR* token);
  HRESULT SkipValueClause(WCHAR* token);

  // Runner: engine/script_runner.cpp.
  HRESULT RunScript(LPCWSTR text, ScriptMode mode);

  // Key block walk: engine/key_block.cpp.
  HRESULT ApplyKeyBlock(WCHAR* token, HKEY parent, WalkMode mode);

  // Value writing: engine/value_writer.cpp.
  HRESULT WriteValue(CRegistryKey& key, LPCWSTR valueName, WCHAR* token);

  LPCWSTR Cursor() const { return cursor; }
  void SetCursor(LPCWSTR position) { cursor = position; }

 private:
  LPCWSTR cursor = nullptr;
  CRegObject* registrar;
  // State of the key block walk shared by its levels (see engine/key_block.cpp):
  // the number of blocks being walked, and the value-name buffer, which a level
  // uses only before it recurses and so need not live on every level's frame.
  int blockDepth = 0;
  WCHAR valueName[kTokenBufferUnits];
};
