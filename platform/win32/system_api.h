#pragma once
// The real Windows API as the forwarding layer calls it: the system headers without the
// macros that would shadow the platform surface's own names, and the pointer conversions
// made at each call.

#include <cstdint>

#include "platform/platform.h"
#include "platform/win32/system_headers.h"
#include "zurreg_system_macro_undefs.h"

namespace platform::win32 {

static_assert(sizeof(wchar_t) == sizeof(WCHAR) && alignof(wchar_t) == alignof(WCHAR));

inline wchar_t* Wide(LPWSTR text) { return reinterpret_cast<wchar_t*>(text); }
inline const wchar_t* Wide(LPCWSTR text) { return reinterpret_cast<const wchar_t*>(text); }

// The platform's key handles carry the system's own values (see platform/registry.h).
inline ::HKEY SystemKey(HKEY key) { return reinterpret_cast<::HKEY>(key); }
inline ::HKEY* SystemKey(HKEY* key) { return reinterpret_cast<::HKEY*>(key); }

}  // namespace platform::win32
