#!/usr/bin/env bash
# Runs every fuzz target in a build folder for a bounded time, all at once, each
# on a temporary copy of its seed corpus (fuzz/corpus/<target>/).
# Usage: fuzz/run_all.sh BUILD_FUZZ_DIR SECONDS
set -euo pipefail
build_dir=$1
seconds=$2
corpus_root="$(cd "$(dirname "$0")" && pwd)/corpus"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

pids=()
targets=()
for binary in "$build_dir"/*_fuzz; do
  [ -x "$binary" ] || continue
  target=$(basename "$binary")
  mkdir -p "$work/$target/corpus" "$work/$target/crashes"
  if [ -d "$corpus_root/$target" ]; then cp -R "$corpus_root/$target/." "$work/$target/corpus/"; fi
  dictionary=()
  case $target in
    script_item_fuzz | tokens_fuzz) dictionary=(-dict="$corpus_root/../script.dict") ;;
    store_file_fuzz) dictionary=(-dict="$corpus_root/../store_file.dict") ;;
  esac
  "$binary" "${dictionary[@]}" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$work/$target/crashes/" "$work/$target/corpus" >"$work/$target/log" 2>&1 &
  pids+=($!)
  targets+=("$target")
done

failed=0
for i in "${!pids[@]}"; do
  target=${targets[$i]}
  if wait "${pids[$i]}"; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/$target/log" | grep -o '[0-9]*$' || echo 0)
    echo "fuzz $target: ${seconds}s, $runs inputs, clean"
  else
    failed=1
    echo "fuzz $target: FAILED; the end of its log:"
    tail -n 60 "$work/$target/log"
    mkdir -p "$build_dir/crashes/$target"
    for crash in "$work/$target/crashes"/*; do
      [ -f "$crash" ] || continue
      cp "$crash" "$build_dir/crashes/$target/"
      echo "--- kept as $build_dir/crashes/$target/$(basename "$crash"); first bytes (base64):"
      head -c 2048 "$crash" | base64
    done
  fi
done
[ ${#targets[@]} -gt 0 ] || echo "fuzz: no targets built"
exit $failed
