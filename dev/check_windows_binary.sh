#!/usr/bin/env bash
# Cross-compiles the Windows build (zurreg.exe, and the unit tests, compiled only) into
# build-windows/ and checks from the binary itself what cannot be run here: a 64-bit
# console program, the registry reached through ADVAPI32.dll (RegDeleteKeyExW looked up at
# run time, never imported), no DLL beyond the system's own, and the embedded manifest
# asking for administrator rights.
set -euo pipefail
cd "$(dirname "$0")/.."

prefix=x86_64-w64-mingw32
build=build-windows
exe=$build/zurreg.exe

# Quiet unless something goes wrong.
run_logged() {
  local log
  log=$(mktemp)
  if ! "$@" >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    echo "windows binary check: the Windows build failed" >&2
    exit 1
  fi
  rm -f "$log"
}
run_logged cmake --no-warn-unused-cli -S . -B "$build" \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DZURREG_WERROR=ON -DZURREG_BUILD_BENCH=OFF
run_logged cmake --build "$build" -j "$(nproc)"

failures=0
fail() {
  echo "windows binary check: $*" >&2
  failures=$((failures + 1))
}

headers=$("$prefix-objdump" -p "$exe")

grep -q 'file format pei-x86-64' <<<"$headers" || fail "not a PE32+ x86-64 image"
grep -qP '^Subsystem\t+00000003\t\(Windows CUI\)' <<<"$headers" || fail "not a console program"

# "DLL function" for every import, DLL names in lower case.
imports=$(awk '
  /^\tDLL Name: / { dll = tolower($3); next }
  /^[^ \t]/ { dll = "" }
  dll != "" && /^\t[0-9a-f]+\t/ { print dll, $NF }
' <<<"$headers")

for function in RegOpenKeyExW RegCreateKeyExW RegCloseKey RegDeleteKeyW RegEnumKeyExW \
  RegQueryInfoKeyW RegSetValueExW RegDeleteValueW; do
  grep -qx "advapi32.dll $function" <<<"$imports" || fail "$function is not imported from ADVAPI32.dll"
done
if grep -q ' RegDeleteKeyExW$' <<<"$imports"; then
  fail "RegDeleteKeyExW is imported; it must be looked up at run time"
fi
for function in GetModuleHandleW GetProcAddress; do
  grep -qx "kernel32.dll $function" <<<"$imports" ||
    fail "$function, which finds RegDeleteKeyExW, is not imported from KERNEL32.dll"
done

while read -r dll; do
  case "$dll" in
    kernel32.dll | advapi32.dll | ole32.dll | oleaut32.dll | user32.dll) ;;
    msvcrt.dll | ucrtbase.dll | api-ms-win-crt-*.dll) ;;
    *) fail "needs $dll, which is not part of the system" ;;
  esac
done < <(cut -d' ' -f1 <<<"$imports" | sort -u)

# The resource directory: type 24 (RT_MANIFEST) holding id 1, and that manifest's text.
manifests=$(awk '
  /^The \.rsrc Resource Directory section:/ { inside = 1; next }
  inside && /^$/ { inside = 0 }
  inside && / Entry: ID: / {
    id = $4; sub(/,$/, "", id)
    depth = index($0, "Entry") - index($0, " ")
    if (depth <= 4) type = id; else if (depth <= 6 && type == "0x000018") print id
  }
' <<<"$headers")
[ "$manifests" = "0x000001" ] || fail "no single manifest resource with id 1 (found: ${manifests:-none})"

resources=$(mktemp)
trap 'rm -f "$resources"' EXIT
"$prefix-objcopy" -O binary --only-section=.rsrc "$exe" "$resources"
grep -q 'requestedExecutionLevel level="requireAdministrator"' "$resources" ||
  fail "the embedded manifest does not ask for requireAdministrator"

if [ "$failures" -ne 0 ]; then
  echo "windows binary check: $failures problem(s) in $exe" >&2
  exit 1
fi
echo "windows binary check: $exe is a static 64-bit console program; imports and manifest as required"
