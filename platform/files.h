#pragma once
// Current directory, whole-file reading, and whether a file is there.

#include <cstdint>

#include "platform/platform.h"

namespace platform {

inline constexpr DWORD MAX_PATH = 260;
inline constexpr DWORD GENERIC_READ = 0x80000000u;
inline constexpr DWORD OPEN_EXISTING = 3;
inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
inline constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFFu;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;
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

// The attributes of the file or folder at `path` (FILE_ATTRIBUTE_DIRECTORY for
// a folder), or INVALID_FILE_ATTRIBUTES with the last error set:
// ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND when nothing is there. The
// POSIX stand-in has no Windows paths to look at and always fails with
// ERROR_NOT_SUPPORTED, which tells nothing about the file.
DWORD GetFileAttributesW(LPCWSTR path);

}  // namespace platform
