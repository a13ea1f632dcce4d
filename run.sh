#!/usr/bin/env bash
# Builds the three programs, registers everything with the shipped scripts against the
# default store (or ZURREG_STORE), as a user would, shows the resulting store and says
# how to run the other two programs against it.
set -euo pipefail
# A store named relative to where the user stands, not to the folder the programs run in.
if [ -n "${ZURREG_STORE:-}" ] && [[ $ZURREG_STORE != /* ]]; then export ZURREG_STORE="$PWD/$ZURREG_STORE"; fi
cd "$(dirname "$0")"

# shellcheck source=dev/packages.sh
. dev/packages.sh
ensure_packages cmake g++ make

# Its own build folder: the programs alone, so neither GoogleTest nor Google Benchmark is needed.
cmake -S . -B build-tool -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZURREG_BUILD_TESTS=OFF \
  -DZURREG_BUILD_BENCH=OFF >/dev/null
cmake --build build-tool -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target zurreg zurunreg zurcheck
(cd build-tool && ./zurreg </dev/null)
echo
store=${ZURREG_STORE:-${XDG_STATE_HOME:-$HOME/.local/state}/zurreg/registry.reg}
echo "--- $store"
if [ -f "$store" ]; then cat "$store"; else echo "(no store: nothing was registered)"; fi

# The programs read the scripts from the current directory; the build puts them beside the programs.
folder=$(printf %q "$PWD/build-tool")
with_store=
[ -n "${ZURREG_STORE:-}" ] && with_store="ZURREG_STORE=$(printf %q "$ZURREG_STORE") "
echo
echo "zurreg, zurunreg and zurcheck are in $PWD/build-tool, beside the scripts. Against the same store:"
echo "  cd $folder && ${with_store}./zurcheck    # what registering would change now (exit 0: nothing)"
echo "  cd $folder && ${with_store}./zurunreg    # take the 31 items back"
echo "  cd $folder && ${with_store}./zurreg      # register them again"
