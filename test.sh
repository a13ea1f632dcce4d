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
# compiler and the signing, token and zip tools are there.
ensure_packages cmake g++ make libgtest-dev libbenchmark-dev clang libclang-rt-14-dev locales \
  --optional g++-mingw-w64-x86-64-win32 binutils-mingw-w64-x86-64 googletest \
  osslsigncode openssl zip unzip python3 softhsm2 libengine-pkcs11-openssl opensc

jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
# Each test run leaves its report here; the summary at the end lists what was skipped and why.
reports=$(mktemp -d)
trap 'rm -rf "$reports"' EXIT
skipped_steps=()

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZURREG_WERROR=ON >/dev/null
cmake --build build -j "$jobs"
if command -v x86_64-w64-mingw32-g++-win32 >/dev/null; then
  dev/check_windows_binary.sh
else
  skipped_steps+=("build: the Windows build check: no x86_64-w64-mingw32-g++-win32")
fi
ctest --test-dir build --output-on-failure -j "$jobs" --output-junit "$reports/build.xml"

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
ctest --test-dir build-asan --output-on-failure -j "$jobs" -LE windows_release \
  --output-junit "$reports/build-asan.xml"

# The deepest nesting a script may have must fit a Windows main thread's stack
# in every build type, also unoptimised and instrumented, where frames are
# largest: the nesting tests of a Debug sanitizer build, every frame on the
# real stack.
cmake -S . -B build-debug-asan -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS="$sanitize" -DCMAKE_EXE_LINKER_FLAGS="$sanitize" \
  -DZURREG_BUILD_BENCH=OFF >/dev/null
cmake --build build-debug-asan -j "$jobs" --target zurreg_tests
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=0 \
  build-debug-asan/tests/zurreg_tests --gtest_filter='*Nesting*' --gtest_brief=1 \
  --gtest_output="xml:$reports/build-debug-asan.xml"

# Fuzz smoke runs: each target for a bounded time on a copy of its seed corpus,
# so the repository stays untouched. fuzz/README.md says how to run them longer.
fuzz/run_all.sh build-asan/fuzz "${ZURREG_FUZZ_SECONDS:-30}"

# The skipped tests of every build, from the reports of ctest and GoogleTest: a test says why
# it skips in its output (GoogleTest: the line after "Skipped"; a script: its one line).
skipped_tests() {
  awk -v build="$1" '
    function unescape(text) {
      gsub(/&#x0A;/, "\n", text); gsub(/&lt;/, "<", text); gsub(/&gt;/, ">", text)
      gsub(/&quot;/, "\"", text); gsub(/&apos;/, "\047", text); gsub(/&amp;/, "\\&", text)
      return text
    }
    function consider(line) {
      if (reason != "") return
      if (after_skipped) { reason = line; return }
      if (line ~ /: Skipped$/) { after_skipped = 1; return }
      if (line ~ /[Ss]kip/) reason = line
    }
    function report() { if (skipped) print build ": " name ": " (reason == "" ? "(no reason given)" : reason) }
    /<testcase / {
      name = $0; sub(/.*<testcase name="/, "", name); sub(/".*/, "", name)
      suite = $0
      if (name !~ /\./ && sub(/.* classname="/, "", suite)) { sub(/".*/, "", suite); name = suite "." name }
      skipped = 0; in_output = 0; reason = ""; after_skipped = 0
    }
    /<skipped/ {
      skipped = 1
      # GoogleTest puts the place and the reason in the message: "file:line&#x0A;reason".
      if (match($0, /message="[^"]*&#x0A;[^"]*"/)) {
        message = substr($0, RSTART + 9, RLENGTH - 10); sub(/.*&#x0A;/, "", message)
        reason = unescape(message)
      }
    }
    /<system-out>/ { in_output = 1; sub(/.*<system-out>/, "") }
    in_output { line = $0; sub(/<\/system-out>.*/, "", line); consider(unescape(line)) }
    /<\/system-out>/ { in_output = 0 }
    /<\/testcase>|<testcase [^>]*\/>/ { report(); skipped = 0 }
  ' "$reports/$1.xml"
}
skips=("${skipped_steps[@]}")
for build in build build-asan build-debug-asan; do
  while IFS= read -r line; do skips+=("$line"); done < <(skipped_tests "$build")
done
echo
echo "test.sh: all tests passed; ${#skips[@]} skipped"
for skip in "${skips[@]}"; do echo "  $skip"; done
