#pragma once
// The Windows build generates this header to undefine the system's macros that shadow names
// of the platform surface. The fake of the Windows API defines none of them.
