#pragma once
// Current directory and whole-file reading.

#include <cstdint>

#include "platform/platform.h"

namespace platform {

inline constexpr DWORD MAX_PATH = 260;
inline constexpr DWORD GENERIC_READ = 0x80000000u;
inline constexpr DWORD OPEN_EXISTING = 3;
inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
inline constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFFu;
inline const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));

// Writes the current directory with its NUL and returns its length without the
// NUL; when the buffer is too small, writes nothing and returns the size needed
// with the NUL; returns 0 with the last error set on failure.
DWORD GetCurrentDirectoryW(DWORD bufferLength, LPWSTR buffer);

HANDLE CreateFileW(LPCWSTR path, DWORD desiredAccess, DWORD shareMode, void* securityAttributes,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile);
DWORD GetFileSize(HANDLE file, DWORD* fileSizeHigh);
BOOL ReadFile(HANDLE file, void* buffer, DWORD bytesToRead, DWORD* bytesRead, void* overlapped);
BOOL CloseHandle(HANDLE object);

}  // namespace platform
