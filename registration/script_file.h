#pragma once
// Loads a registry script file and runs it on an item's registrar.

#include <functional>

#include "common/hresult.h"
#include "engine/reg_object.h"
#include "registration/run_direction.h"

// Runs "<current directory>\<scriptName>.rgs": in register mode to register, in
// remove mode to unregister.
HRESULT RunScriptFromCurrentDirectory(CRegObject* registrar, LPCWSTR scriptName,
                                      RunDirection direction);

// Runs the script file at `path`; returns the first failure on the way or the
// script's own result.
HRESULT RunScriptFile(CRegObject* registrar, LPCWSTR path, bool registerMode);

// Opens the file at `path` for this holder alone, reads it whole and converts it
// from the thread's ANSI code page; hands the NUL-terminated text to `run` while
// the file is still held, and returns what `run` returns.
HRESULT ReadScriptText(LPCWSTR path, const std::function<HRESULT(LPCWSTR text)>& run);
