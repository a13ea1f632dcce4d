#!/usr/bin/env bash
# Builds zurreg and runs every test.
set -euo pipefail
cd "$(dirname "$0")"

# shellcheck source=dev/packages.sh
. dev/packages.sh
ensure_packages cmake g++ make libgtest-dev libbenchmark-dev

# The Windows build is cross-compiled and checked whenever the cross compiler is there.
ensure_packages g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 googletest ||
  echo "skipping the Windows build check: no cross compiler" >&2

jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZURREG_WERROR=ON >/dev/null
cmake --build build -j "$jobs"
if command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
  dev/check_windows_binary.sh
fi
ctest --test-dir build --output-on-failure -j "$jobs"
