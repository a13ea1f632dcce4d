/*
 * Passes the thread's last-error code to and from the system unchanged.
 */
#include "platform/win32/system_api.h"

namespace platform {

DWORD GetLastError() { return ::GetLastError(); }
void SetLastError(DWORD code) { ::SetLastError(code); }

}  // namespace platform
