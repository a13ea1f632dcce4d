# Compiles the engine's unit tests (tests/common, tests/engine, tests/registry) for Windows,
# so that the code they reach keeps building there. Nothing is linked or run: the tests run
# in the POSIX build. The tests of the POSIX stand-ins and of the file-system side of the
# registration run use POSIX facilities and stay out. Expects ZURREG_TEST_SOURCES from
# tests/CMakeLists.txt.

# GoogleTest's headers are the same for every target; Debian ships them with its sources.
find_path(ZURREG_GTEST_INCLUDE_DIR gtest/gtest.h
  PATHS /usr/src/googletest/googletest/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
find_path(ZURREG_GMOCK_INCLUDE_DIR gmock/gmock.h
  PATHS /usr/src/googletest/googlemock/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT ZURREG_GTEST_INCLUDE_DIR OR NOT ZURREG_GMOCK_INCLUDE_DIR)
  message(FATAL_ERROR "GoogleTest headers not found (Debian package googletest)")
endif()

set(ZURREG_WINDOWS_TEST_SOURCES ${ZURREG_TEST_SOURCES})
list(FILTER ZURREG_WINDOWS_TEST_SOURCES INCLUDE REGEX "/tests/(common|engine|registry)/")

add_library(zurreg_unit_tests_windows OBJECT ${ZURREG_WINDOWS_TEST_SOURCES})
target_include_directories(zurreg_unit_tests_windows PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_include_directories(zurreg_unit_tests_windows SYSTEM PRIVATE
  ${ZURREG_GTEST_INCLUDE_DIR} ${ZURREG_GMOCK_INCLUDE_DIR})
target_link_libraries(zurreg_unit_tests_windows PRIVATE zurreg_core)
# Compiled only, so unoptimised: that is what keeps the check fast.
target_compile_options(zurreg_unit_tests_windows PRIVATE -O0 -g0)
# The compiler's win32 thread model has no std::mutex, which only GoogleTest's own threads
# would need: these tests are never run here.
target_compile_definitions(zurreg_unit_tests_windows PRIVATE GTEST_IS_THREADSAFE=0)
