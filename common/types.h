#pragma once
// The platform's basic types, as the engine and the registration run use them.

#include "platform/platform.h"

using platform::BOOL;
using platform::BYTE;
using platform::DWORD;
using platform::HKEY;
using platform::HRESULT;
using platform::LONG;
using platform::LPCWSTR;
using platform::LPWSTR;
using platform::ULONG;
using platform::WCHAR;
