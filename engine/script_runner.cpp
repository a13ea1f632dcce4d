#include "engine/script_parser.h"

// The engine is not built yet: nothing may report success for work not done.
HRESULT CScriptParser::RunScript(LPCWSTR, bool) { return E_NOTIMPL; }
