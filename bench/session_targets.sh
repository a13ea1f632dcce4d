#!/usr/bin/env bash
# What one store session per run costs, on whole runs of the release build:
#   1. the main job (the 31 items of the shipped scripts) into an empty store:
#      write-backs (renames onto the store file) and fsyncs, counted by strace,
#      and CPU time (perf's task clock, or user + system without perf), the
#      best of the runs;
#   2. the main job over a store of 100,000 keys, against its floor: reading
#      that store and writing it durably once (bench/tools/durable_copy);
#   3. 8,000 keys written as 8,000 root blocks, against the same keys in one.
# Times are the best of several runs, in milliseconds: on a shared machine the
# other work only ever adds time. A measurement, not a test.
#
#   bench/session_targets.sh
#   SESSION_REPEATS=21 bench/session_targets.sh   # more runs per figure (default 11)
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"
command -v strace >/dev/null || { echo "strace is needed to count the write-backs" >&2; exit 1; }

# shellcheck source=bench/whole_process.sh
. bench/whole_process.sh
c++ -std=c++20 -O2 bench/tools/durable_copy.cpp -o "$work/durable_copy"
repeats=${SESSION_REPEATS:-11}

# Runs the tool in folder $1 on store $2, standard input and output at /dev/null.
run_tool() { (cd "$1" && ZURREG_STORE="$2" exec "$zurreg" </dev/null >/dev/null); }

# Milliseconds of wall time (real) or CPU time (cpu) of one run of the command.
time_ms() {
  local kind=$1
  shift
  local TIMEFORMAT
  if [ "$kind" = cpu ]; then TIMEFORMAT='%3U %3S'; else TIMEFORMAT='%3R'; fi
  { time "$@" >/dev/null 2>&1; } 2>&1 | awk '{ printf "%.1f\n", ($1 + ($2 == "" ? 0 : $2)) * 1000 }'
}

# The CPU milliseconds of one run of the tool in folder $1 on store $2: perf's
# task clock where perf runs, since the kernel counts user and system time in
# scheduler ticks, too coarse for a few milliseconds.
tool_cpu_ms() {
  if [ "$have_perf" = yes ]; then
    (cd "$1" && ZURREG_STORE="$2" perf stat -x, -e task-clock -o "$work/perf" "$zurreg" \
      </dev/null >/dev/null 2>&1)
    awk -F, '/task-clock/ { printf "%.1f\n", $1 }' "$work/perf"
  else
    time_ms cpu run_tool "$1" "$2"
  fi
}
have_perf=no
if perf stat -x, -e task-clock -o /dev/null true >/dev/null 2>&1; then have_perf=yes; fi

# The best time of `repeats` runs: measure KIND PREPARE COMMAND...; PREPARE runs
# untimed before each run.
measure() {
  local kind=$1 prepare=$2
  shift 2
  for _ in $(seq "$repeats"); do
    "$prepare"
    time_ms "$kind" "$@"
  done | best
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1fx", a / b }'; }

echo "load: $(uptime | sed 's/.*load average: //')"

# 1. The main job into an empty store.
mkdir -p "$work/main"
cp scripts/*.rgs "$work/main/"
fresh_store() { rm -rf "$work/state"; }
fresh_store
(cd "$work/main" && ZURREG_STORE="$work/state/registry.reg" strace -f -qq \
  -e trace=rename,renameat,renameat2,fsync,fdatasync -o "$work/trace" "$zurreg" </dev/null >/dev/null)
write_backs=$(grep -c 'rename.*registry\.reg"' "$work/trace" || true)
fsyncs=$(grep -c 'fsync\|fdatasync' "$work/trace" || true)
cpu=$(for _ in $(seq "$repeats"); do
  fresh_store
  tool_cpu_ms "$work/main" "$work/state/registry.reg"
done | best)
wall=$(measure real fresh_store run_tool "$work/main" "$work/state/registry.reg")
echo "main job into an empty store: $write_backs write-back(s), $fsyncs fsync(s), $cpu ms CPU, $wall ms wall"

# 2. The main job over a store of 100,000 keys: 10,000 parents below
# HKEY_CLASSES_ROOT with 9 keys each, each with a path and a number (9.6 MB).
awk 'BEGIN {
  print "Windows Registry Editor Version 5.00\n"
  for (i = 0; i < 100000; ++i) {
    if (i % 10 == 0) { printf "[HKEY_CLASSES_ROOT\\Key%07d]\n\n", i; parent = i; continue }
    printf "[HKEY_CLASSES_ROOT\\Key%07d\\Key%07d]\n", parent, i
    print "@=\"C:\\\\Program Files\\\\Design\\\\handler.dll\""
    printf "\"Flags\"=dword:%08x\n\n", i
  }
}' >"$work/large.reg"
large_mb=$(awk -v b="$(stat -c %s "$work/large.reg")" 'BEGIN { printf "%.1f", b / 1e6 }')
mkdir -p "$work/large"
large_store() { cp "$work/large.reg" "$work/large/registry.reg"; }
large_store
run_tool "$work/main" "$work/large/registry.reg"
grep -q '^\[HKEY_CLASSES_ROOT\\Key0099990\\Key0099999\]$' "$work/large/registry.reg" ||
  { echo "the large store lost keys" >&2; exit 1; }
job=$(measure real large_store run_tool "$work/main" "$work/large/registry.reg")
floor=$(measure real large_store "$work/durable_copy" "$work/large.reg" "$work/large/registry.reg")
echo "main job over 100,000 keys ($large_mb MB): $job ms; floor (read, durable write): $floor ms; $(ratio "$job" "$floor")"

# 3. 8,000 keys as 8,000 root blocks, and as one.
blocks() {
  awk -v blocks="$1" 'BEGIN {
    for (i = 0; i < 8000; ++i) {
      if (blocks == "many" || i == 0) print "HKLM\n{\n\tNoRemove SOFTWARE\n\t{\n\t\tNoRemove ZurBench\n\t\t{"
      printf "\t\t\tK%05d = s '\''Key %d'\''\n", i, i
      if (blocks == "many" || i == 7999) print "\t\t}\n\t}\n}"
    }
  }'
}
for shape in one many; do
  mkdir -p "$work/$shape"
  blocks "$shape" >"$work/$shape/ZURShellExt_Core.rgs"
done
run_tool "$work/many" "$work/state/registry.reg"
[ "$(grep -c '^\[HKEY_LOCAL_MACHINE\\SOFTWARE\\ZurBench\\K' "$work/state/registry.reg")" -eq 8000 ] ||
  { echo "the root blocks did not store 8,000 keys" >&2; exit 1; }
one=$(measure real fresh_store run_tool "$work/one" "$work/state/registry.reg")
many=$(measure real fresh_store run_tool "$work/many" "$work/state/registry.reg")
echo "8,000 keys: one root block $one ms, 8,000 root blocks $many ms; $(ratio "$many" "$one")"
echo "load: $(uptime | sed 's/.*load average: //')"
