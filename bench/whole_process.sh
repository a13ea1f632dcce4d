# Sourced by the benchmarks that time whole processes (compare.sh,
# session_targets.sh), with $repo set: builds the tool's release build into
# $BUILD_DIR (default build/) and sets $zurreg to it, makes the work folder
# $work, removed on exit, and defines best.
build=${BUILD_DIR:-$repo/build}
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target zurreg >/dev/null
zurreg=$build/zurreg

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The smallest of the numbers on standard input.
best() { sort -n | head -n 1; }
