/*
 * Forwards the platform's file calls to the system functions of the same names, handing back their
 * results as they come. Only pointer types change: text goes through Wide, and the untyped
 * pointers for security attributes and overlapped input get their system types back.
 */
#include "platform/files.h"

#include "platform/win32/system_api.h"

namespace platform {

using win32::Wide;

DWORD GetCurrentDirectoryW(DWORD bufferLength, LPWSTR buffer) {
  return ::GetCurrentDirectoryW(bufferLength, Wide(buffer));
}

HANDLE CreateFileW(LPCWSTR path, DWORD desiredAccess, DWORD shareMode, void* securityAttributes,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile) {
  // Failure gives INVALID_HANDLE_VALUE, not null; a handle obtained here is the caller's to close
  // with CloseHandle.
  return ::CreateFileW(Wide(path), desiredAccess, shareMode,
                       static_cast<::SECURITY_ATTRIBUTES*>(securityAttributes), creationDisposition,
                       flagsAndAttributes, templateFile);
}

DWORD GetFileSize(HANDLE file, DWORD* fileSizeHigh) { return ::GetFileSize(file, fileSizeHigh); }

BOOL ReadFile(HANDLE file, void* buffer, DWORD bytesToRead, DWORD* bytesRead, void* overlapped) {
  return ::ReadFile(file, buffer, bytesToRead, bytesRead, static_cast<::OVERLAPPED*>(overlapped));
}

BOOL CloseHandle(HANDLE object) { return ::CloseHandle(object); }

DWORD GetFileAttributesW(LPCWSTR path) { return ::GetFileAttributesW(Wide(path)); }

}  // namespace platform
