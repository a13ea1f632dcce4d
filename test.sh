#!/usr/bin/env bash
# Builds the three programs and runs every test: the normal build with the Windows
# binary check, then the same suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, the nesting tests of a Debug sanitizer build, then
# short fuzz runs.
set -euo pipefail
cd "$(dirname "$0")"

# shellcheck source=dev/packages.sh
. dev/packages.sh
# The Turkish and Greek locale tests build their locales from the sources in locales. The
# Windows build is cross-compiled and checked, and the release zip made, where the cross
# compiler and the signing and zip tools are there.
ensure_packages cmake g++ make libgtest-dev libbenchmark-dev clang libclang-rt-14-dev locales \
  --optional g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 googletest \
  osslsigncode openssl zip unzip

jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZURREG_WERROR=ON >/dev/null
cmake --build build -j "$jobs"
if command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
  dev/check_windows_binary.sh
fi
ctest --test-dir build --output-on-failure -j "$jobs"

# Sanitizer build: every report is fatal, leaks included. The fuzz targets are
# built here too, since they need clang and the same instrumentation.
sanitize="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake -S . -B build-asan -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="$sanitize" -DCMAKE_EXE_LINKER_FLAGS="$sanitize" \
  -DZURREG_BUILD_BENCH=OFF -DZURREG_FUZZ=ON >/dev/null
cmake --build build-asan -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The Windows release scripts hold no compiled code of ours: they ran in the normal build.
ctest --test-dir build-asan --output-on-failure -j "$jobs" -LE windows_release

# The deepest nesting a script may have must fit a Windows main thread's stack
# in every build type, also unoptimised and instrumented, where frames are
# largest: the nesting tests of a Debug sanitizer build, every frame on the
# real stack.
cmake -S . -B build-debug-asan -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS="$sanitize" -DCMAKE_EXE_LINKER_FLAGS="$sanitize" \
  -DZURREG_BUILD_BENCH=OFF >/dev/null
cmake --build build-debug-asan -j "$jobs" --target zurreg_tests
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=0 \
  build-debug-asan/tests/zurreg_tests --gtest_filter='*Nesting*' --gtest_brief=1

# Fuzz smoke runs: each target for a bounded time on a copy of its seed corpus,
# so the repository stays untouched. fuzz/README.md says how to run them longer.
fuzz/run_all.sh build-asan/fuzz "${ZURREG_FUZZ_SECONDS:-30}"
