#!/usr/bin/env bash
# Cross-compiles the Windows build (the programs of cmake/windows_programs.txt, and the unit
# tests, compiled only) and checks from each binary itself what cannot be run here:
# - a 64-bit console program for Windows 6.0 or later, hardened (high-entropy ASLR, dynamic
#   base, NX, Terminal-Server aware, no section both writable and executable), stripped (no
#   symbol table, no debug sections), with no build timestamp and no path of this machine;
# - the registry reached through ADVAPI32.dll (RegDeleteKeyExW looked up at run time, never
#   imported), the console input flush after the prompt, the shell told that associations
#   changed (SHChangeNotify), no DLL beyond the system's own, and no import beyond those
#   listed below for its DLL;
# - a version resource with the program's description, the project's version, the build number
#   (dev/windows_programs.sh) as the file version's fourth field, a company name and a copyright;
# - exactly one embedded manifest, in one language, with the program's execution level, Windows
#   10 and 11 as supported systems, long paths, and no active code page.
#
#   dev/check_windows_binary.sh                    build, then check the built programs
#   dev/check_windows_binary.sh --no-build EXE...  check the given binaries only, each known
#                                                  by its file name (zurreg.exe, ...)
#
# ZURREG_WINDOWS_BUILD_DIR names the build folder (default: build-windows in the project),
# ZURREG_WINDOWS_PROGRAMS the list that --no-build knows the binaries by (default:
# cmake/windows_programs.txt, which the build always uses).
set -euo pipefail

# Given paths are named from the caller's folder; the build runs in the project's.
binaries=()
if [ "${1:-}" = "--no-build" ]; then
  shift
  for exe in "$@"; do binaries+=("$(realpath -m -- "$exe")"); done
  [ "${#binaries[@]}" -gt 0 ] || { echo "usage: $0 [--no-build EXE...]" >&2; exit 2; }
fi
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m -- "${ZURREG_WINDOWS_BUILD_DIR:-$root/build-windows}")
programs=$(realpath -m -- "${ZURREG_WINDOWS_PROGRAMS:-$root/cmake/windows_programs.txt}")
cd "$root"
# shellcheck source=dev/windows_programs.sh
. dev/windows_programs.sh
version=$(project_version)
build_number=$(build_number)

prefix=x86_64-w64-mingw32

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
  run_logged cmake --build "$build" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
}

failures=0
fail() {
  echo "windows binary check: $exe: $*" >&2
  failures=$((failures + 1))
}

# The little-endian number of $2 bytes at offset $1 of the binary.
read_number() {
  local value=0 shift=0 byte
  for byte in $(od -An -v -tu1 -j "$1" -N "$2" "$exe"); do
    value=$((value | byte << shift))
    shift=$((shift + 8))
  done
  echo "$value"
}

# The imports a program may have, "DLL: function...", as "DLL function" lines. An elevated
# program's imports are what it could do: a new one is a new ability to be looked at first.
allowed_imports() {
  awk '/^[^ ]+: / { dll = $1; sub(/:$/, "", dll); for (i = 2; i <= NF; i++) print dll, $i }' <<'LIST'
# The platform layer (platform/win32/).
advapi32.dll: RegCloseKey RegCreateKeyExW RegDeleteKeyW RegDeleteValueW RegEnumKeyExW
advapi32.dll: RegEnumValueW RegOpenKeyExW RegQueryInfoKeyW RegQueryValueExW RegSetValueExW
kernel32.dll: CloseHandle CompareStringOrdinal CreateFileW DeleteCriticalSection
kernel32.dll: EnterCriticalSection FlushConsoleInputBuffer GetConsoleMode GetCurrentDirectoryW
kernel32.dll: GetFileAttributesW GetFileSize GetLastError GetModuleHandleW GetProcAddress
kernel32.dll: GetStdHandle Sleep
kernel32.dll: InitializeCriticalSectionEx LeaveCriticalSection MultiByteToWideChar ReadConsoleW
kernel32.dll: ReadFile SetLastError WideCharToMultiByte WriteConsoleW WriteFile lstrcmpiW
ole32.dll: CoTaskMemAlloc CoTaskMemFree CoTaskMemRealloc
oleaut32.dll: VarUI4FromStr
shell32.dll: SHChangeNotify
user32.dll: CharNextW
msvcrt.dll: memcpy_s wcsncpy_s
# The compiler's runtime: start-up and exit, exceptions and their unwinding, thread-local
# storage, the stack protector's random guard, the C library.
advapi32.dll: CryptAcquireContextA CryptGenRandom CryptReleaseContext
kernel32.dll: CreateSemaphoreW GetCurrentThreadId GetStartupInfoA InitializeCriticalSection
kernel32.dll: IsDBCSLeadByteEx LoadLibraryW RaiseException ReleaseSemaphore RtlCaptureContext
kernel32.dll: RtlLookupFunctionEntry RtlUnwindEx RtlVirtualUnwind SetUnhandledExceptionFilter
kernel32.dll: TlsAlloc TlsFree TlsGetValue TlsSetValue VirtualProtect VirtualQuery
kernel32.dll: WaitForSingleObject __C_specific_handler
msvcrt.dll: ___lc_codepage_func ___mb_cur_max_func __getmainargs __initenv __iob_func
msvcrt.dll: __set_app_type __setusermatherr _acmdln _amsg_exit _cexit _close _commode _errno
msvcrt.dll: _exit _fmode _initterm _onexit _open _read _write abort calloc exit fflush fprintf fputc
msvcrt.dll: fputs free fwrite localeconv malloc memchr memcmp memcpy memmove memset realloc
msvcrt.dll: setlocale signal strcmp strerror strlen strncmp vfprintf wcslen __C_specific_handler
LIST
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
  grep -qx "shell32.dll SHChangeNotify" <<<"$imports" ||
    fail "SHChangeNotify, which tells Explorer that associations changed, is not imported from SHELL32.dll"

  while read -r dll; do
    case "$dll" in
      kernel32.dll | advapi32.dll | ole32.dll | oleaut32.dll | shell32.dll | user32.dll) ;;
      msvcrt.dll | ucrtbase.dll | api-ms-win-crt-*.dll) ;;
      "") ;;
      *) fail "needs $dll, which is not part of the system" ;;
    esac
  done < <(cut -d' ' -f1 <<<"$imports" | sort -u)

  local unexpected
  unexpected=$(grep -vxF -f <(allowed_imports) <<<"$imports" || true)
  [ -z "$unexpected" ] ||
    fail "imports what no program of the project needs (add it to the list in dev/check_windows_binary.sh if it is meant):" \
      "$(tr '\n' ',' <<<"$unexpected" | sed 's/,$//; s/,/, /g')"
}

# What the loader and the system take from the image headers.
check_image() {
  local characteristics bit
  characteristics=$((0x$(awk '$1 == "DllCharacteristics" { print $2 }' <<<"$headers")))
  for bit in 0x0020:HIGH_ENTROPY_VA 0x0040:DYNAMIC_BASE 0x0100:NX_COMPAT \
    0x8000:TERMINAL_SERVER_AWARE; do
    ((characteristics & ${bit%%:*})) ||
      fail "DllCharacteristics $(printf '0x%04x' "$characteristics") lack ${bit#*:} (${bit%%:*})"
  done

  local subsystem
  subsystem=$(awk '$1 == "MajorSubsystemVersion" { major = $2 }
                   $1 == "MinorSubsystemVersion" { minor = $2 }
                   END { print major + 0 "." minor + 0 }' <<<"$headers")
  [ "$subsystem" = "6.0" ] || fail "has subsystem version $subsystem; expected 6.0"

  # The COFF header follows the "PE\0\0" signature whose offset is at 0x3C.
  local coff timestamp
  coff=$(($(read_number 60 4) + 4))
  timestamp=$(read_number $((coff + 4)) 4)
  [ "$timestamp" -eq 0 ] ||
    fail "has a build timestamp ($(printf '0x%08x' "$timestamp")), so two builds differ"
  [ "$(read_number $((coff + 12)) 4)" -eq 0 ] && [ "$(read_number $((coff + 8)) 4)" -eq 0 ] ||
    fail "is not stripped: it has a symbol table"

  # Section names as objdump resolves them (long ones live in the string table), in the order
  # of the section table, whose raw flags say what is writable and executable.
  local names debug
  mapfile -t names < <("$prefix-objdump" -h "$exe" | awk '$1 ~ /^[0-9]+$/ { print $2 }')
  debug=$(printf '%s\n' "${names[@]}" | grep -E '^\.z?debug' | tr '\n' ' ' || true)
  [ -z "$debug" ] || fail "has debug sections: ${debug% }"
  local table=$((coff + 20 + $(read_number $((coff + 16)) 2))) index flags
  for index in "${!names[@]}"; do
    flags=$(read_number $((table + 40 * index + 36)) 4)
    # IMAGE_SCN_MEM_EXECUTE 0x20000000, IMAGE_SCN_MEM_WRITE 0x80000000
    ((flags & 0x20000000 && flags & 0x80000000)) &&
      fail "the section ${names[index]} is both writable and executable"
  done

  # libssp's report of a broken guard is linked in only where compiled code checks a guard.
  grep -qaF '*** stack smashing detected ***' "$exe" ||
    fail "has no stack protector (-fstack-protector-strong)"

  local path
  for path in "$root" "$build"; do
    grep -qaF -- "$path" "$exe" && fail "holds the build path $path"
  done
  return 0
}

# One line "type name language rva size" per resource, as the resource directory lists it.
# Entries are indented two columns per level: type, name, language; the leaf follows its
# language.
resource_list() {
  awk '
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
    match($0, /Leaf: Addr: 0x[0-9a-f]+, Size: 0x[0-9a-f]+/) {
      split(substr($0, RSTART, RLENGTH), leaf, /[ ,]+/)
      print type, name, language, leaf[3], leaf[5]
    }
  ' <<<"$headers"
}

# The bytes of the resource at address $1 of size $2.
resource_bytes() {
  local image_base section offset
  image_base=$(awk '$1 == "ImageBase" { print $2 }' <<<"$headers")
  section=$("$prefix-objdump" -h "$exe" | awk '$2 == ".rsrc" { print $4 }')
  offset=$(($1 - (0x$section - 0x$image_base)))
  "$prefix-objcopy" -O binary --only-section=.rsrc "$exe" "$resources"
  dd if="$resources" bs=1 skip="$offset" count=$(($2)) status=none
}

# The loader of an executable reads the manifest of type 24 (RT_MANIFEST) with id 1. A second
# manifest, or a second language of it, could be the one the loader picks, and a manifest
# that does not ask for the program's execution level either makes every write below HKLM fail
# with 0x80070005 or asks for rights a program that writes nothing must not have. So: exactly
# one manifest resource, id 1, one language entry, and its own text (not just any bytes of the
# resource section) asking for the level and naming the settings the programs rely on.
check_manifest() {
  local level=$1 manifests
  manifests=$(awk '$1 == "0x000018" { $1 = ""; print substr($0, 2) }' <<<"$resource_list")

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

  # On one line and without comments, so that what a comment names does not count.
  local text
  text=$(resource_bytes "$rva" "$size" | tr -d '\0' | tr '\n\r' '  ' |
    perl -pe 's/<!--.*?-->//g')

  local levels
  levels=$(grep -o 'requestedExecutionLevel[^>]*' <<<"$text" || true)
  if [ "$(grep -c . <<<"$levels")" -ne 1 ] ||
    ! grep -qE "level *= *[\"']${level}[\"']" <<<"$levels"; then
    fail "the manifest does not ask for $level (it asks: ${levels:-nothing})"
  fi
  grep -qE '<supportedOS +Id *= *"\{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a\}"' <<<"$text" ||
    fail "the manifest does not name Windows 10 and 11 (supportedOS {8e0f7a12-...})"
  grep -qE '<longPathAware +xmlns *= *"http://schemas.microsoft.com/SMI/2016/WindowsSettings" *> *true *</longPathAware>' <<<"$text" ||
    fail "the manifest is not longPathAware"
  if grep -q 'activeCodePage' <<<"$text"; then
    fail "the manifest sets an activeCodePage; scripts are read in the code page of the thread"
  fi
}

# The version resource (type 16, RT_VERSION) as lines "path=text" for its strings, e.g.
# "VS_VERSION_INFO/StringFileInfo/040904B0/FileDescription=...", and
# "VS_VERSION_INFO/FILEVERSION=a.b.c.d" for the number in its fixed part. Each block is
# wLength, wValueLength, wType, a NUL-terminated UTF-16 key, its value and its children, each
# of these on a 32-bit boundary.
version_strings() {
  od -An -v -tu1 | awk '
    { for (i = 1; i <= NF; i++) byte[count++] = $i }
    function word(at) { return byte[at] + 256 * byte[at + 1] }
    function dword(at) { return word(at) + 65536 * word(at + 2) }
    function aligned(at) { return at + (4 - at % 4) % 4 }
    function text(at, end,   unit, out) {
      for (out = ""; at < end && (unit = word(at)) != 0; at += 2)
        out = out (unit >= 32 && unit < 127 ? sprintf("%c", unit) : "?")
      return out
    }
    function block(at, path,   end, value_length, type, key, value, child) {
      end = at + word(at)
      value_length = word(at + 2)
      type = word(at + 4)
      key = text(at + 6, end)
      path = path key
      value = aligned(at + 6 + 2 * length(key) + 2)
      if (key == "VS_VERSION_INFO" && value_length >= 16 && dword(value) == 4277077181)
        print path "/FILEVERSION=" word(value + 10) "." word(value + 8) "." word(value + 14) "." word(value + 12)
      else if (type == 1 && value_length > 0)
        print path "=" text(value, end)
      child = aligned(value + (type == 1 ? 2 : 1) * value_length)
      while (child + 6 <= end && word(child) > 0) child = aligned(block(child, path "/"))
      return end
    }
    END { if (count >= 6) block(0, "") }
  '
}

check_version() {
  local description=$1 versions
  versions=$(awk '$1 == "0x000010"' <<<"$resource_list")
  if [ -z "$versions" ]; then
    fail "has no version resource"
    return
  fi
  if [ "$(grep -c . <<<"$versions")" -ne 1 ]; then
    fail "needs exactly one version resource in one language"
    return
  fi

  local rva size strings
  read -r _ _ _ rva size <<<"$versions"
  strings=$(resource_bytes "$rva" "$size" | version_strings)
  local key expected actual
  for key in FILEVERSION:"$version.$build_number" FileVersion:"$version.$build_number" \
    ProductVersion:"$version" ProductName:zurreg FileDescription:"$description" \
    CompanyName: LegalCopyright:; do
    expected=${key#*:}
    actual=$(awk -v key="/${key%%:*}" '
      { split($0, part, "="); name = part[1] }
      substr(name, length(name) - length(key) + 1) == key { print substr($0, length(name) + 2); exit }
    ' <<<"$strings")
    # Explorer's Details show a blank where the publisher's name is missing.
    if [ -z "$expected" ]; then
      [ -n "$actual" ] || fail "the version resource has no ${key%%:*}"
    elif [ "$actual" != "$expected" ]; then
      fail "the version resource's ${key%%:*} is \"$actual\"; expected \"$expected\""
    fi
  done
}

check_windows_binary() {
  exe=$1
  local program
  program=$(program_rows "$programs" "$(basename "$exe" .exe)")
  if [ -z "$program" ]; then
    fail "is none of the programs of $programs"
    return
  fi
  if [ ! -f "$exe" ]; then
    fail "no such file"
    return
  fi
  local description level
  IFS='|' read -r _ description level <<<"$program"
  headers=$("$prefix-objdump" -p "$exe")
  grep -q 'file format pei-x86-64' <<<"$headers" || fail "not a PE32+ x86-64 image"
  grep -qP '^Subsystem\t+00000003\t\(Windows CUI\)' <<<"$headers" || fail "not a console program"
  check_image
  check_imports
  resource_list=$(resource_list)
  check_version "$description"
  check_manifest "$level"
}

resources=$(mktemp)
trap 'rm -f "$resources"' EXIT

if [ "${#binaries[@]}" -gt 0 ]; then
  for exe in "${binaries[@]}"; do check_windows_binary "$exe"; done
else
  build_windows
  while IFS='|' read -r name _; do
    check_windows_binary "$build/$name.exe"
  done < <(program_rows "$programs")
fi

if [ "$failures" -ne 0 ]; then
  echo "windows binary check: $failures problem(s)" >&2
  exit 1
fi
echo "windows binary check: hardened, stripped 64-bit console programs without timestamp;" \
  "imports, version and manifest as required"
