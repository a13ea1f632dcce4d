#pragma once
// The console report of one registration item.

#include <string>

#include "common/hresult.h"

// "Registered <script> <status>\n", or "Registered <script> (<detail>) <status>\n"
// when there is a detail; the status is "successful" for exactly S_OK and
// "failed (ERROR 0x%08X)" for any other result.
std::u16string ReportLine(LPCWSTR scriptName, LPCWSTR detail, HRESULT result);
