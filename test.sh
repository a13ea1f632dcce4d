#!/usr/bin/env bash
# Builds zurreg and runs every test.
set -euo pipefail
cd "$(dirname "$0")"

# shellcheck source=dev/packages.sh
. dev/packages.sh
ensure_packages cmake g++ make libgtest-dev libbenchmark-dev

jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZURREG_WERROR=ON >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"
