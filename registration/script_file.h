#pragma once
// Loads a registry script file and runs it on an item's registrar.

#include <functional>
#include <string>

#include "common/hresult.h"
#include "engine/reg_object.h"
#include "engine/script_parser.h"

// "<current directory>\<scriptName>.rgs", the path of an item's script.
HRESULT ScriptPathInCurrentDirectory(LPCWSTR scriptName, std::u16string& path);

// Runs "<current directory>\<scriptName>.rgs" in the given mode. Where a
// script that failed stopped goes to `failure` when one is given (left empty
// when the run did not reach the script's text).
HRESULT RunScriptFromCurrentDirectory(CRegObject* registrar, LPCWSTR scriptName, ScriptMode mode,
                                      ScriptFailure* failure = nullptr);

// Runs the script file at `path`; returns the first failure on the way or the
// script's own result.
HRESULT RunScriptFile(CRegObject* registrar, LPCWSTR path, ScriptMode mode,
                      ScriptFailure* failure = nullptr);

// Opens the file at `path` for this holder alone, reads it whole and converts it
// from the thread's ANSI code page; hands the NUL-terminated text to `run` while
// the file is still held, and returns what `run` returns.
HRESULT ReadScriptText(LPCWSTR path, const std::function<HRESULT(LPCWSTR text)>& run);
// The same, and `run` may free the text early through the owner it is given.
HRESULT ReadScriptText(LPCWSTR path,
                       const std::function<HRESULT(LPCWSTR text, IScriptTextOwner& owner)>& run);

// Whether the file at `path` begins with the UTF-8 byte-order mark, which the
// script format does not take (its bytes come before the first root key);
// false also when the file cannot be read.
bool BeginsWithUtf8ByteOrderMark(LPCWSTR path);
