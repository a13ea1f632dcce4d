#pragma once
// The platform's result codes under the names the engine and the registration run
// use, and the conversion of the last Win32 error into one.

#include "common/types.h"

using platform::DISP_E_EXCEPTION;
using platform::DISP_E_OVERFLOW;
using platform::DISP_E_TYPEMISMATCH;
using platform::E_FAIL;
using platform::E_INVALIDARG;
using platform::E_NOTIMPL;
using platform::E_OUTOFMEMORY;
using platform::E_POINTER;
using platform::FAILED;
using platform::HRESULT_FROM_WIN32;
using platform::S_FALSE;
using platform::S_OK;
using platform::SUCCEEDED;

// HRESULT_FROM_WIN32 of the calling thread's last error.
HRESULT HresultFromLastError();
