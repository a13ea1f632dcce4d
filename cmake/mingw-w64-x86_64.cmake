# Cross-compiles the Windows build (64-bit, console) with mingw-w64:
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# The win32 thread model of the compiler: the programs start no thread, so they need no thread
# library (the posix model links winpthreads, and with it SuspendThread, SetThreadContext and
# OpenProcess among an elevated program's imports). It has no std::thread nor std::mutex.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZURREG_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZURREG_MINGW_PREFIX}-gcc-win32)
set(CMAKE_CXX_COMPILER ${ZURREG_MINGW_PREFIX}-g++-win32)
set(CMAKE_RC_COMPILER ${ZURREG_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ZURREG_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
