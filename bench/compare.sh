#!/usr/bin/env bash
# Side by side, on the same generated keys and values:
#   zurreg  the whole process applying the script (as ZURShellExt_Core.rgs; the
#           other items report a missing file) to a fresh store;
#   floor   reading the script and writing a file of the store's size, flushed
#           to disk (fsync of the file and its folder) as zurreg flushes its store;
#   hivex   hivexregedit --merge of the same keys as registry editor text into
#           an empty hive.
# Times are the best of several runs, in milliseconds: on a shared machine the
# other work only ever adds time. A measurement, not a test: nothing here runs
# in the test suite.
#
#   bench/compare.sh            # 1,000 and 10,000 keys, then zurreg alone up to 1,000,000
#   COMPARE_LARGE=0 bench/compare.sh   # without the 100,000 and 1,000,000 key rows
#   COMPARE_REPEATS=9 bench/compare.sh # more runs per figure (default 5)
#   COMPARE_HIVEX=0 bench/compare.sh   # zurreg and the floor only
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"

# shellcheck source=dev/packages.sh
. dev/packages.sh
with_hivex=${COMPARE_HIVEX:-1}
ensure_packages cmake g++ make libgtest-dev libbenchmark-dev
if [ "$with_hivex" != 0 ]; then
  ensure_packages libhivex-bin libwin-hivex-perl
  empty_hive=$repo/../shared/bench/empty.hive
  [ -r "$empty_hive" ] || { echo "no empty hive at $empty_hive" >&2; exit 1; }
fi

# shellcheck source=bench/whole_process.sh
. bench/whole_process.sh
c++ -std=c++20 -O2 -I"$repo" bench/tools/generate_script.cpp -o "$work/generate_script"

repeats=${COMPARE_REPEATS:-5}

now_ns() { date +%s%N; }

# Milliseconds of one run of the command, with three decimals.
time_ms() {
  local start end
  start=$(now_ns)
  "$@"
  end=$(now_ns)
  awk -v d=$((end - start)) 'BEGIN { printf "%.3f\n", d / 1e6 }'
}

run_zurreg() {
  rm -f "$work/run/registry.reg" "$work/run/registry.reg.lock"
  (cd "$work/run" && ZURREG_STORE="$work/run/registry.reg" "$zurreg" </dev/null >"$work/run/out")
}

# What zurreg cannot do without: read the script, and write a file of the
# store's size durably, flushed to disk with its folder as zurreg flushes its
# store (sync FILE calls fsync on each file named).
run_floor() {
  cat "$work/run/ZURShellExt_Core.rgs" >/dev/null
  head -c "$store_bytes" /dev/zero >"$work/floor/store"
  sync "$work/floor/store" "$work/floor"
}

run_hivex() {
  cp "$empty_hive" "$work/hive"
  chmod u+w "$work/hive"
  hivexregedit --merge --prefix 'HKEY_LOCAL_MACHINE\SOFTWARE' "$work/hive" "$work/keys.reg"
}

# Runs one measurement `count` times and prints the best time in milliseconds.
measure() {
  local count=$1
  shift
  for _ in $(seq "$count"); do time_ms "$@"; done | best
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.1fx", a / b; else print "-" }'; }

# Checks that zurreg reported success and that the store holds every key.
check_zurreg() {
  local keys=$1
  grep -q "^Registered ZURShellExt_Core successful$" "$work/run/out" ||
    { echo "zurreg failed:" >&2; cat "$work/run/out" >&2; exit 1; }
  local stored
  stored=$(grep -c '^\[HKEY_LOCAL_MACHINE\\SOFTWARE\\ZurBench\\.*\\Sub\]$' "$work/run/registry.reg" || true)
  [ "$stored" -eq "$keys" ] ||
    { echo "the store holds $stored of $keys keys" >&2; exit 1; }
}

peak_mb() {
  rm -f "$work/run/registry.reg"
  (cd "$work/run" && ZURREG_STORE="$work/run/registry.reg" /usr/bin/time -f %M "$zurreg" \
    </dev/null 2>"$work/rss" >/dev/null) || true
  awk '{ v = $1 } END { printf "%.0f", v / 1024 }' "$work/rss"
}

printf '%9s %8s %10s %11s %11s %11s %13s %13s %9s\n' keys parents script_MB \
  zurreg_ms floor_fsync_ms hivex_ms zurreg/floor hivex/zurreg peak_MB

compare() {
  local keys=$1 parents=$2 with_hivex=$3 count=$4
  mkdir -p "$work/run" "$work/floor"
  "$work/generate_script" rgs "$keys" "$parents" >"$work/run/ZURShellExt_Core.rgs"
  run_zurreg
  check_zurreg "$keys"
  store_bytes=$(stat -c %s "$work/run/registry.reg")
  local script_mb zurreg_ms floor_ms hivex_ms="-" against_hivex="-" peak
  script_mb=$(awk -v b="$(stat -c %s "$work/run/ZURShellExt_Core.rgs")" 'BEGIN { printf "%.1f", b / 1048576 }')
  zurreg_ms=$(measure "$count" run_zurreg)
  floor_ms=$(measure "$count" run_floor)
  if [ "$with_hivex" = yes ]; then
    "$work/generate_script" reg "$keys" "$parents" >"$work/keys.reg"
    # hivexregedit takes up to half a minute a run here: three runs at most.
    hivex_ms=$(measure "$((count < 3 ? count : 3))" run_hivex)
    against_hivex=$(ratio "$hivex_ms" "$zurreg_ms")
  fi
  peak=$(peak_mb)
  printf '%9s %8s %10s %11s %11s %11s %13s %13s %9s\n' "$keys" "$parents" "$script_mb" \
    "$zurreg_ms" "$floor_ms" "$hivex_ms" "$(ratio "$zurreg_ms" "$floor_ms")" "$against_hivex" "$peak"
  rm -rf "$work/run" "$work/keys.reg" "$work/hive" "$work/floor"
}

hivex_rows=$([ "$with_hivex" != 0 ] && echo yes || echo no)
for keys in 1000 10000; do
  for parents in 1 256; do
    compare "$keys" "$parents" "$hivex_rows" "$repeats"
  done
done
if [ "${COMPARE_LARGE:-1}" != 0 ]; then
  compare 100000 1 no 3
  compare 1000000 1 no 1
fi

# A key's values cost what as many keys cost: one key with many values in one
# block, against 100,000 keys (each with its three values and its sub-key).
printf '\n%9s %11s\n' values zurreg_ms
run_values() {
  rm -f "$work/run/registry.reg" "$work/run/registry.reg.lock"
  (cd "$work/run" && ZURREG_STORE="$work/run/registry.reg" "$zurreg" </dev/null >"$work/run/out")
  grep -q "^Registered ZURShellExt_Core successful$" "$work/run/out" ||
    { echo "zurreg failed:" >&2; cat "$work/run/out" >&2; exit 1; }
}
for values in 10000 30000 100000; do
  mkdir -p "$work/run"
  "$work/generate_script" values "$values" >"$work/run/ZURShellExt_Core.rgs"
  printf '%9s %11s\n' "$values" "$(measure "$repeats" run_values)"
  rm -rf "$work/run"
done
