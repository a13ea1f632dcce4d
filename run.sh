#!/usr/bin/env bash
# Builds zurreg, registers everything with the shipped scripts against the
# default store, as a user would, and shows the resulting store.
set -euo pipefail
cd "$(dirname "$0")"

# shellcheck source=dev/packages.sh
. dev/packages.sh
ensure_packages cmake g++ make libgtest-dev libbenchmark-dev

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target zurreg
(cd build && ./zurreg </dev/null)
echo
store=${ZURREG_STORE:-${XDG_STATE_HOME:-$HOME/.local/state}/zurreg/registry.reg}
echo "--- $store"
if [ -f "$store" ]; then cat "$store"; else echo "(no store: nothing was registered)"; fi
