#pragma once
// The Win32 status nearest to a POSIX errno value, for the stand-ins.

#include "platform/platform.h"

namespace platform::posix {

DWORD Win32ErrorFromErrno(int error);

}  // namespace platform::posix
