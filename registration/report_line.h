#pragma once
// The console report of one registration item.

#include <string>

#include "common/hresult.h"
#include "registration/run_direction.h"

// "<verb> <script> <status>\n", or "<verb> <script> (<detail>) <status>\n" when
// there is a detail; the verb is "Registered" or "Unregistered" by the
// direction, the status "successful" for exactly S_OK and
// "failed (ERROR 0x%08X)" for any other result.
std::u16string ReportLine(RunDirection direction, LPCWSTR scriptName, LPCWSTR detail,
                          HRESULT result);

// The parts of that line, which zurcheck's plan labels its items with too:
// "<script>" or "<script> (<detail>)", and the status.
std::u16string ItemLabel(LPCWSTR scriptName, LPCWSTR detail);
std::u16string ResultStatus(HRESULT result);
