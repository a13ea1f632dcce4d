#pragma once
// What HKEY_CLASSES_ROOT is on this platform.

namespace platform {

// On Windows HKEY_CLASSES_ROOT is the merged view of HKEY_CURRENT_USER\Software\Classes
// (first) and HKEY_LOCAL_MACHINE\Software\Classes: a value written to a key that the user
// has lands in the user's key, for that user only; a new key lands in the machine's. The
// POSIX stand-in keeps HKEY_CLASSES_ROOT as a tree of its own.
#if defined(_WIN32) || defined(ZURREG_WIN32_LAYER)
inline constexpr bool kClassesRootMergesUserClasses = true;
#else
inline constexpr bool kClassesRootMergesUserClasses = false;
#endif

}  // namespace platform
