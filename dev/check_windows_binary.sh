#!/usr/bin/env bash
# Cross-compiles the Windows build (zurreg.exe, zurunreg.exe, and the unit tests, compiled
# only) into build-windows/ and checks from each binary itself what cannot be run here: a 64-bit
# console program, the registry reached through ADVAPI32.dll (RegDeleteKeyExW looked up at
# run time, never imported), the console input flush after the prompt, no DLL beyond the
# system's own, and exactly one embedded manifest, in one language, asking for
# administrator rights.
#
#   dev/check_windows_binary.sh                    build, then check the built binaries
#   dev/check_windows_binary.sh --no-build EXE...  check the given binaries only
set -euo pipefail

# Given binaries are named from the caller's folder; the build runs in the project's.
binaries=()
if [ "${1:-}" = "--no-build" ]; then
  shift
  for exe in "$@"; do binaries+=("$(realpath -m -- "$exe")"); done
  [ "${#binaries[@]}" -gt 0 ] || { echo "usage: $0 [--no-build EXE...]" >&2; exit 2; }
fi
cd "$(dirname "$0")/.."

prefix=x86_64-w64-mingw32
build=build-windows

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

build_windows() {
  run_logged cmake --no-warn-unused-cli -S . -B "$build" \
    -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DCMAKE_BUILD_TYPE=Release -DZURREG_WERROR=ON -DZURREG_BUILD_BENCH=OFF
  run_logged cmake --build "$build" -j "$(nproc)"
}

failures=0
fail() {
  echo "windows binary check: $exe: $*" >&2
  failures=$((failures + 1))
}

check_imports() {
  # "DLL function" for every import, DLL names in lower case.
  local imports
  imports=$(awk '
    /^\tDLL Name: / { dll = tolower($3); next }
    /^[^ \t]/ { dll = "" }
    dll != "" && /^\t[0-9a-f]+\t/ { print dll, $NF }
  ' <<<"$headers")

  local function dll
  for function in RegOpenKeyExW RegCreateKeyExW RegCloseKey RegDeleteKeyW RegEnumKeyExW \
    RegQueryInfoKeyW RegSetValueExW RegDeleteValueW; do
    grep -qx "advapi32.dll $function" <<<"$imports" ||
      fail "$function is not imported from ADVAPI32.dll"
  done
  if grep -q ' RegDeleteKeyExW$' <<<"$imports"; then
    fail "RegDeleteKeyExW is imported; it must be looked up at run time"
  fi
  for function in GetModuleHandleW GetProcAddress; do
    grep -qx "kernel32.dll $function" <<<"$imports" ||
      fail "$function, which finds RegDeleteKeyExW, is not imported from KERNEL32.dll"
  done
  grep -qx "kernel32.dll FlushConsoleInputBuffer" <<<"$imports" ||
    fail "FlushConsoleInputBuffer, which drops what was typed at the prompt, is not imported"

  while read -r dll; do
    case "$dll" in
      kernel32.dll | advapi32.dll | ole32.dll | oleaut32.dll | shell32.dll | user32.dll) ;;
      msvcrt.dll | ucrtbase.dll | api-ms-win-crt-*.dll) ;;
      "") ;;
      *) fail "needs $dll, which is not part of the system" ;;
    esac
  done < <(cut -d' ' -f1 <<<"$imports" | sort -u)
}

# The loader of an executable reads the manifest of type 24 (RT_MANIFEST) with id 1. A second
# manifest, or a second language of it, could be the one the loader picks, and a manifest
# that does not ask for administrator rights makes every write below HKLM fail with
# 0x80070005. So: exactly one manifest resource, id 1, one language entry, and its own text
# (not just any bytes of the resource section) asking for requireAdministrator.
check_manifest() {
  # One line "name language rva size" per language entry of every manifest. Entries are
  # indented two columns per level: type, name, language; the leaf follows its language.
  local manifests
  manifests=$(awk '
    /^The \.rsrc Resource Directory section:/ { inside = 1; next }
    inside && /^$/ { inside = 0 }
    !inside { next }
    match($0, /^[0-9a-f]+ +Entry: /) {
      level = (index($0, "Entry:") - index($0, " ") - 1) / 2
      if (match($0, /Entry: ID: 0x[0-9a-f]+/)) id = substr($0, RSTART + 11, RLENGTH - 11)
      else { id = $0; sub(/.*\]: /, "", id); sub(/, Value: .*/, "", id); gsub(/ /, "_", id) }
      if (level == 1) type = id
      else if (level == 2) name = id
      else if (level == 3) language = id
      next
    }
    type == "0x000018" && match($0, /Leaf: Addr: 0x[0-9a-f]+, Size: 0x[0-9a-f]+/) {
      split(substr($0, RSTART, RLENGTH), leaf, /[ ,]+/)
      print name, language, leaf[3], leaf[5]
    }
  ' <<<"$headers")

  local count
  count=$(grep -c . <<<"$manifests" || true)
  if [ "$count" -eq 0 ]; then
    fail "has no manifest resource"
    return
  fi
  if [ "$count" -ne 1 ]; then
    fail "needs exactly one manifest resource in one language, has $count:" \
      "$(awk '{ printf "%sid %s language %s", (NR > 1 ? ", " : ""), $1, $2 }' <<<"$manifests")"
    return
  fi

  local name rva size
  read -r name _ rva size <<<"$manifests"
  [ "$name" = "0x000001" ] || fail "the manifest resource has id $name; the loader reads id 1"

  # The manifest's bytes: its address less the address of the resource section.
  local image_base section
  image_base=$(awk '$1 == "ImageBase" { print $2 }' <<<"$headers")
  section=$("$prefix-objdump" -h "$exe" | awk '$2 == ".rsrc" { print $4 }')
  local offset=$((0x$section - 0x$image_base))
  offset=$((rva - offset))
  "$prefix-objcopy" -O binary --only-section=.rsrc "$exe" "$resources"
  local text
  text=$(dd if="$resources" bs=1 skip="$offset" count=$((size)) status=none | tr -d '\0')

  local levels
  levels=$(grep -o 'requestedExecutionLevel[^>]*' <<<"$text" || true)
  if [ "$(grep -c . <<<"$levels")" -ne 1 ] ||
    ! grep -qE "level *= *[\"']requireAdministrator[\"']" <<<"$levels"; then
    fail "the manifest does not ask for requireAdministrator (it asks: ${levels:-nothing})"
  fi
}

check_windows_binary() {
  exe=$1
  if [ ! -f "$exe" ]; then
    fail "no such file"
    return
  fi
  headers=$("$prefix-objdump" -p "$exe")
  grep -q 'file format pei-x86-64' <<<"$headers" || fail "not a PE32+ x86-64 image"
  grep -qP '^Subsystem\t+00000003\t\(Windows CUI\)' <<<"$headers" || fail "not a console program"
  check_imports
  check_manifest
}

resources=$(mktemp)
trap 'rm -f "$resources"' EXIT

if [ "${#binaries[@]}" -gt 0 ]; then
  for exe in "${binaries[@]}"; do check_windows_binary "$exe"; done
else
  build_windows
  # One call per shipped binary.
  check_windows_binary "$build/zurreg.exe"
  check_windows_binary "$build/zurunreg.exe"
fi

if [ "$failures" -ne 0 ]; then
  echo "windows binary check: $failures problem(s)" >&2
  exit 1
fi
echo "windows binary check: static 64-bit console programs; imports and manifest as required"
