#pragma once
// Names that the tree deletion of register mode ("ForceRemove", "Delete")
// leaves alone. ApplyKeyBlock itself is an operation of CScriptParser.

#include "common/types.h"

// False when the whole name equals one of the protected names, in any case,
// compared ordinally.
bool IsRemovableKeyName(LPCWSTR name);
