#!/usr/bin/env bash
# dev/check_windows_binary.sh against small Windows programs whose resources or imports are
# wrong in one way each: the check must name that fault, and pass the program that has none.
# Skipped (77) without the cross tools.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
prefix=x86_64-w64-mingw32
for tool in gcc windres objdump objcopy; do
  command -v "$prefix-$tool" >/dev/null || { echo "no $prefix-$tool: skipped"; exit 77; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$root/platform/win32/zurreg.manifest" admin.manifest
sed 's/requireAdministrator/asInvoker/' admin.manifest >invoker.manifest
grep -q asInvoker invoker.manifest

# name | resource script | extra compiler flags | expected exit status | expected message
cases=(
  "good|1 24 \"admin.manifest\"||0|"
  "two_manifests|1 24 \"admin.manifest\"\n2 24 \"admin.manifest\"||1|needs exactly one manifest resource in one language, has 2: id 0x000001 language 0x000409, id 0x000002 language 0x000409"
  "two_languages|LANGUAGE 9, 1\n1 24 \"admin.manifest\"\nLANGUAGE 7, 1\n1 24 \"admin.manifest\"||1|needs exactly one manifest resource in one language, has 2"
  "no_manifest|||1|has no manifest resource"
  "as_invoker|1 24 \"invoker.manifest\"||1|does not ask for requireAdministrator"
  "admin_text_elsewhere|1 24 \"invoker.manifest\"\n1 RCDATA \"admin.manifest\"||1|does not ask for requireAdministrator"
  "dll_manifest_id|2 24 \"admin.manifest\"||1|has id 0x000002; the loader reads id 1"
  "named_manifest|APP 24 \"admin.manifest\"||1|has id APP"
  "imports_delete_key_ex|1 24 \"admin.manifest\"|-DIMPORT_DELETE_KEY_EX|1|RegDeleteKeyExW is imported"
)

failed=0
for entry in "${cases[@]}"; do
  IFS='|' read -r name resources flags status message <<<"$entry"
  objects=()
  if [ -n "$resources" ]; then
    printf '%b\n' "$resources" >"$name.rc"
    "$prefix-windres" "$name.rc" -O coff -o "$name.res.o"
    objects+=("$name.res.o")
  fi
  # shellcheck disable=SC2086  # flags is one word or none
  "$prefix-gcc" $flags -o "$name.exe" "$here/windows_binary_fixture.c" "${objects[@]}" -ladvapi32

  actual=0
  "$root/dev/check_windows_binary.sh" --no-build "$name.exe" >"$name.out" 2>&1 || actual=$?
  wrong=""
  [ "$actual" = "$status" ] || wrong="exit status $actual, expected $status"
  if [ -n "$message" ] && ! grep -F -- "$name.exe: " "$name.out" | grep -qF -- "$message"; then
    wrong="${wrong:+$wrong; }expected the message \"$message\""
  fi
  if [ -n "$wrong" ]; then
    echo "$name: $wrong"
    cat "$name.out"
    failed=1
  fi
done

# Several binaries in one call: each is checked, and a fault names its own binary.
actual=0
"$root/dev/check_windows_binary.sh" --no-build good.exe as_invoker.exe >several.out 2>&1 || actual=$?
if [ "$actual" != 1 ] || grep -q 'good\.exe:' several.out ||
  ! grep -q 'as_invoker\.exe: the manifest does not ask' several.out; then
  echo "several binaries: exit status $actual, expected 1 with a fault of as_invoker.exe only"
  cat several.out
  failed=1
fi

exit "$failed"
