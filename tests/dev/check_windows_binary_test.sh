#!/usr/bin/env bash
# dev/check_windows_binary.sh against small Windows programs whose resources, imports or build
# flags are wrong in one way each: the check must name that fault, and pass the program that
# has none. The resources come from the build's own templates. Skipped (77) without the cross
# tools.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
prefix=x86_64-w64-mingw32
for tool in gcc windres objdump objcopy; do
  command -v "$prefix-$tool" >/dev/null || { echo "no $prefix-$tool: skipped"; exit 77; }
done
# shellcheck source=dev/windows_programs.sh
. "$root/dev/windows_programs.sh"
version=$(cd "$root" && project_version)
build_number=$(cd "$root" && build_number)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# The build's programs, and one that needs no elevation (as zurcheck), however far the build
# has got.
program_rows "$root/cmake/windows_programs.txt" >programs.txt
[ -n "$(program_rows programs.txt zurcheck)" ] ||
  echo "zurcheck|Shows what zurreg or zurunreg would change in the registry|asInvoker" >>programs.txt
export ZURREG_WINDOWS_PROGRAMS=$work/programs.txt

# A template filled in as the build fills it: template, program, version, build number.
configure() {
  local description level major minor patch
  IFS='|' read -r _ description level < <(program_rows programs.txt "$2")
  IFS=. read -r major minor patch <<<"$3"
  sed -e "s|@program@|$2|g; s|@description@|$description|g; s|@execution_level@|$level|g" \
    -e "s|@PROJECT_NAME@|zurreg|g; s|@PROJECT_VERSION@|$3|g; s|@PROJECT_VERSION_MAJOR@|$major|g" \
    -e "s|@PROJECT_VERSION_MINOR@|$minor|g; s|@PROJECT_VERSION_PATCH@|$patch|g" \
    -e "s|@ZURREG_BUILD_NUMBER@|$4|g; s|@ZURREG_COMPANY_NAME@|Company|g" \
    -e "s|@ZURREG_LEGAL_COPYRIGHT@|Copyright (C) Company|g" "$root/platform/win32/$1"
}
# Each program's version resource alone (the template's manifest line left out), and the
# manifests: zurreg's, zurcheck's, and zurreg's lacking or adding one setting each.
for program in zurreg zurunreg zurcheck; do
  configure program.rc.in "$program" "$version" "$build_number" | sed '/^1 24 /d' >"$program.version.rc"
  configure program.manifest.in "$program" "$version" "$build_number" >"$program.manifest"
done
configure program.rc.in zurreg 0.9.1 "$build_number" | sed '/^1 24 /d' >old.version.rc
configure program.rc.in zurreg "$version" $((build_number + 1)) | sed '/^1 24 /d' >other_build.version.rc
sed '/"CompanyName"/d' zurreg.version.rc >no_company.version.rc
sed 's/"LegalCopyright", "[^"]*"/"LegalCopyright", ""/' zurreg.version.rc >no_copyright.version.rc
sed 's/"ProductVersion", "[^"]*"/"ProductVersion", "0.9.1"/' zurreg.version.rc >old_text.version.rc
sed '/supportedOS/d' zurreg.manifest >no_os.manifest
sed 's|<supportedOS[^>]*>|<!-- & -->|' zurreg.manifest >commented_os.manifest
sed '/longPathAware/d' zurreg.manifest >no_long_paths.manifest
sed 's|</windowsSettings>|<activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">UTF-8</activeCodePage>&|' \
  zurreg.manifest >code_page.manifest
# Each variant differs from what it is made of, and the templates are filled in.
made_wrong() { echo "the fixtures are not as meant: $*"; exit 1; }
grep -q 'level="requireAdministrator"' zurreg.manifest || made_wrong zurreg.manifest
grep -q 'level="asInvoker"' zurcheck.manifest || made_wrong zurcheck.manifest
grep -q '^1 VERSIONINFO' zurreg.version.rc || made_wrong zurreg.version.rc
for variant in no_os commented_os no_long_paths code_page; do
  if cmp -s zurreg.manifest "$variant.manifest"; then made_wrong "$variant.manifest"; fi
done
for variant in old_text other_build no_company no_copyright; do
  if cmp -s zurreg.version.rc "$variant.version.rc"; then made_wrong "$variant.version.rc"; fi
done
if grep -l '@' ./*.rc ./*.manifest; then made_wrong "a template name is left"; fi

# What the build gives every program.
good="-static -fstack-protector-strong -s -Wl,--tsaware -Wl,--major-subsystem-version,6"
good+=" -Wl,--minor-subsystem-version,0 -Wl,--no-insert-timestamp"
zurreg='1 24 "zurreg.manifest"\n#include "zurreg.version.rc"'
version_rc='#include "zurreg.version.rc"'

# name | program | resource script | compiler and linker flags | expected exit status |
# expected message
cases=(
  "good|zurreg|$zurreg|$good|0|"
  "good_zurunreg|zurunreg|1 24 \"zurunreg.manifest\"\n#include \"zurunreg.version.rc\"|$good|0|"
  "good_zurcheck|zurcheck|1 24 \"zurcheck.manifest\"\n#include \"zurcheck.version.rc\"|$good|0|"
  "unknown_program|other|$zurreg|$good|1|is none of the programs"
  # The manifest.
  "two_manifests|zurreg|$zurreg\n2 24 \"zurreg.manifest\"|$good|1|needs exactly one manifest resource in one language, has 2: id 0x000001 language 0x000409, id 0x000002 language 0x000409"
  "two_languages|zurreg|$version_rc\nLANGUAGE 9, 1\n1 24 \"zurreg.manifest\"\nLANGUAGE 7, 1\n1 24 \"zurreg.manifest\"|$good|1|needs exactly one manifest resource in one language, has 2"
  "no_manifest|zurreg|$version_rc|$good|1|has no manifest resource"
  "as_invoker|zurreg|1 24 \"zurcheck.manifest\"\n$version_rc|$good|1|does not ask for requireAdministrator"
  "admin_text_elsewhere|zurreg|1 24 \"zurcheck.manifest\"\n1 RCDATA \"zurreg.manifest\"\n$version_rc|$good|1|does not ask for requireAdministrator"
  "zurcheck_as_admin|zurcheck|1 24 \"zurreg.manifest\"\n#include \"zurcheck.version.rc\"|$good|1|does not ask for asInvoker"
  "dll_manifest_id|zurreg|2 24 \"zurreg.manifest\"\n$version_rc|$good|1|has id 0x000002; the loader reads id 1"
  "named_manifest|zurreg|APP 24 \"zurreg.manifest\"\n$version_rc|$good|1|has id APP"
  "no_supported_os|zurreg|1 24 \"no_os.manifest\"\n$version_rc|$good|1|does not name Windows 10 and 11"
  "supported_os_in_comment|zurreg|1 24 \"commented_os.manifest\"\n$version_rc|$good|1|does not name Windows 10 and 11"
  "no_long_paths|zurreg|1 24 \"no_long_paths.manifest\"\n$version_rc|$good|1|is not longPathAware"
  "active_code_page|zurreg|1 24 \"code_page.manifest\"\n$version_rc|$good|1|sets an activeCodePage"
  # The version resource.
  "no_version|zurreg|1 24 \"zurreg.manifest\"|$good|1|has no version resource"
  "old_version|zurreg|1 24 \"zurreg.manifest\"\n#include \"old.version.rc\"|$good|1|the version resource's FILEVERSION is \"0.9.1.$build_number\"; expected \"$version.$build_number\""
  "old_version_text|zurreg|1 24 \"zurreg.manifest\"\n#include \"old_text.version.rc\"|$good|1|the version resource's ProductVersion is \"0.9.1\""
  "other_build|zurreg|1 24 \"zurreg.manifest\"\n#include \"other_build.version.rc\"|$good|1|the version resource's FILEVERSION is \"$version.$((build_number + 1))\"; expected \"$version.$build_number\""
  "no_company|zurreg|1 24 \"zurreg.manifest\"\n#include \"no_company.version.rc\"|$good|1|the version resource has no CompanyName"
  "no_copyright|zurreg|1 24 \"zurreg.manifest\"\n#include \"no_copyright.version.rc\"|$good|1|the version resource has no LegalCopyright"
  "other_description|zurunreg|1 24 \"zurunreg.manifest\"\n$version_rc|$good|1|the version resource's FileDescription is \"Registers"
  # The image.
  "no_terminal_server|zurreg|$zurreg|$good -Wl,--disable-tsaware|1|lack TERMINAL_SERVER_AWARE (0x8000)"
  "no_nx|zurreg|$zurreg|$good -Wl,--disable-nxcompat|1|lack NX_COMPAT (0x0100)"
  "no_dynamic_base|zurreg|$zurreg|$good -Wl,--disable-dynamicbase|1|lack DYNAMIC_BASE (0x0040)"
  "no_high_entropy|zurreg|$zurreg|$good -Wl,--disable-high-entropy-va|1|lack HIGH_ENTROPY_VA (0x0020)"
  "subsystem_5_2|zurreg|$zurreg|$good -Wl,--major-subsystem-version,5 -Wl,--minor-subsystem-version,2|1|has subsystem version 5.2; expected 6.0"
  "symbols|zurreg|$zurreg|${good/ -s/}|1|is not stripped: it has a symbol table"
  "debug_sections|zurreg|$zurreg|${good/ -s/} -g|1|has debug sections: .debug_"
  "writable_code|zurreg|$zurreg|$good -DWRITABLE_CODE|1|the section .wxcode is both writable and executable"
  "timestamp|zurreg|$zurreg|$good -Wl,--insert-timestamp|1|has a build timestamp"
  "build_path|zurreg|$zurreg|$good -DBUILD_PATH=$root|1|holds the build path $root"
  "no_stack_protector|zurreg|$zurreg|$good -fno-stack-protector|1|has no stack protector"
  # The imports.
  "imports_delete_key_ex|zurreg|$zurreg|$good -DIMPORT_DELETE_KEY_EX|1|RegDeleteKeyExW is imported"
  "no_shell_notify|zurreg|$zurreg|$good -DNO_SHELL_NOTIFY|1|SHChangeNotify, which tells Explorer"
  # The thread library of the compiler's posix thread model brings SuspendThread and more.
  "posix_thread_library|zurreg|$zurreg|$good -DPOSIX_THREADS -pthread|1|kernel32.dll SuspendThread"
  "one_import_too_many|zurreg|$zurreg|$good -DIMPORT_OPEN_PROCESS|1|imports what no program of the project needs (add it to the list in dev/check_windows_binary.sh if it is meant): kernel32.dll GetCurrentProcessId, kernel32.dll OpenProcess"
)

# Compiling takes most of the time (windows.h), so each set of compiler flags compiles the
# fixture once; the name of its object is the list of flags.
fixture_object() {
  local flag compile=()
  for flag in "$@"; do
    case "$flag" in -D* | -f* | -g) compile+=("$flag") ;; esac
  done
  local object
  object="fixture$(printf '%s' "${compile[@]}" | tr -c 'A-Za-z0-9' _).o"
  [ -f "$object" ] || "$prefix-gcc" -c "${compile[@]}" -o "$object" "$here/windows_binary_fixture.c"
  echo "$object"
}

failed=0
for entry in "${cases[@]}"; do
  IFS='|' read -r name program resources flags status message <<<"$entry"
  mkdir "$name"
  exe=$name/$program.exe
  printf '%b\n' "$resources" >"$name.rc"
  "$prefix-windres" "$name.rc" -O coff -o "$name.res.o"
  # shellcheck disable=SC2086  # flags is a list of words
  "$prefix-gcc" $flags -o "$exe" "$(fixture_object $flags)" "$name.res.o" -ladvapi32 -lshell32

  actual=0
  "$root/dev/check_windows_binary.sh" --no-build "$exe" >"$name.out" 2>&1 || actual=$?
  wrong=""
  [ "$actual" = "$status" ] || wrong="exit status $actual, expected $status"
  if [ -n "$message" ] && ! grep -F -- "$exe: " "$name.out" | grep -qF -- "$message"; then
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
"$root/dev/check_windows_binary.sh" --no-build good/zurreg.exe as_invoker/zurreg.exe \
  >several.out 2>&1 || actual=$?
if [ "$actual" != 1 ] || grep -q 'good/zurreg\.exe:' several.out ||
  ! grep -q 'as_invoker/zurreg\.exe: the manifest does not ask' several.out; then
  echo "several binaries: exit status $actual, expected 1 with a fault of as_invoker/zurreg.exe only"
  cat several.out
  failed=1
fi

exit "$failed"
