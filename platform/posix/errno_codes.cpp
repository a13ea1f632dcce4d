#include "platform/posix/errno_codes.h"

#include <cerrno>

namespace platform::posix {
namespace {
// Not among the shared codes: only these stand-ins meet it.
constexpr DWORD ERROR_CANT_RESOLVE_FILENAME = 1921;
}  // namespace

DWORD Win32ErrorFromErrno(int error) {
  switch (error) {
    case 0:
      return ERROR_SUCCESS;
    case ENOENT:
    case ENXIO:
    case ENODEV:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
      return ERROR_ACCESS_DENIED;
    case EROFS:
      return ERROR_WRITE_PROTECT;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    case EBADF:
      return ERROR_INVALID_HANDLE;
    case ENOMEM:
      // What the tool's own allocations give too: a run out of memory fails
      // its items with one status, whichever call met it.
      return ERROR_OUTOFMEMORY;
    case EINVAL:
      return ERROR_INVALID_PARAMETER;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    case ELOOP:
      return ERROR_CANT_RESOLVE_FILENAME;
    case ENOSPC:
#if defined(EDQUOT)
    case EDQUOT:
#endif
      return ERROR_DISK_FULL;
    case EWOULDBLOCK:
      return ERROR_SHARING_VIOLATION;
    case EBUSY:
      return ERROR_BUSY;
    case EEXIST:
      return ERROR_FILE_EXISTS;
    case EFBIG:
    case EOVERFLOW:
      return ERROR_FILE_TOO_LARGE;
    case ENOSYS:
    case ENOTSUP:
      return ERROR_NOT_SUPPORTED;
    case EIO:
      return ERROR_READ_FAULT;
    default:
      return ERROR_GEN_FAILURE;
  }
}

}  // namespace platform::posix
