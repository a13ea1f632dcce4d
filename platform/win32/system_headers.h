#pragma once
// The Windows headers the forwarding layer calls into. Only platform/win32/ sees them.

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif

#include <objbase.h>
#include <oleauto.h>
#include <shlobj.h>
#include <unknwn.h>
#include <windows.h>
