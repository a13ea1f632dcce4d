#!/usr/bin/env bash
# Builds zurreg, registers everything with the shipped scripts against the
# default store, as a user would, and shows the resulting store.
set -euo pipefail
cd "$(dirname "$0")"

# shellcheck source=dev/packages.sh
. dev/packages.sh
ensure_packages cmake g++ make

# Its own build folder: the tool alone, so neither GoogleTest nor Google Benchmark is needed.
cmake -S . -B build-tool -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZURREG_BUILD_TESTS=OFF \
  -DZURREG_BUILD_BENCH=OFF >/dev/null
cmake --build build-tool -j "$(nproc)" --target zurreg
(cd build-tool && ./zurreg </dev/null)
echo
store=${ZURREG_STORE:-${XDG_STATE_HOME:-$HOME/.local/state}/zurreg/registry.reg}
echo "--- $store"
if [ -f "$store" ]; then cat "$store"; else echo "(no store: nothing was registered)"; fi
