/*
 * Converts the last error at call time, before later calls change it.
 */
#include "common/hresult.h"

HRESULT HresultFromLastError() { return HRESULT_FROM_WIN32(platform::GetLastError()); }
