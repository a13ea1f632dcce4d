#!/usr/bin/env bash
# dev/package_windows.sh: a release signed with a throwaway self-signed certificate holds the
# programs, the scripts, README.txt, the runtime's licences and SHA256SUMS that match them, and
# signatures that verify; an unsigned release from a second build folder holds the same programs
# byte for byte as the first build made them; wrong signing settings give no zip. Skipped (77)
# without the tools.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
for tool in x86_64-w64-mingw32-g++-win32 x86_64-w64-mingw32-objdump osslsigncode openssl zip \
  unzip sha256sum setsid dpkg-query python3; do
  command -v "$tool" >/dev/null || { echo "no $tool: skipped"; exit 77; }
done
# shellcheck source=dev/windows_programs.sh
. "$root/dev/windows_programs.sh"
version=$(cd "$root" && project_version)
zip_name=zurreg-$version-win64.zip

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failed=0
wrong() {
  echo "$*"
  failed=1
}

mkdir tmp
password=throwaway-$RANDOM$RANDOM
openssl req -x509 -newkey rsa:2048 -sha256 -days 2 -subj "/CN=zurreg package test" \
  -addext extendedKeyUsage=codeSigning -keyout key.pem -passout "pass:$password" \
  -out cert.pem 2>/dev/null

# Build folder, output folder, then the signing settings as NAME=VALUE. Without a terminal
# (setsid), where the key's library would ask again for a wrong password.
package() {
  local build=$1 out=$2
  shift 2
  setsid -w env ZURREG_WINDOWS_BUILD_DIR="$build" TMPDIR="$work/tmp" "$@" \
    "$root/dev/package_windows.sh" "$out" </dev/null
}
signing=(ZURREG_SIGN_CERT=cert.pem ZURREG_SIGN_KEY=key.pem ZURREG_SIGN_CA=cert.pem)

# Settings that cannot sign fail before the build, and a key that cannot be read after it:
# neither writes a zip.
for settings in "ZURREG_SIGN_CERT=cert.pem" "ZURREG_SIGN_KEY=key.pem" \
  "ZURREG_SIGN_CERT=missing.pem ZURREG_SIGN_KEY=key.pem"; do
  # shellcheck disable=SC2086  # settings is a list of words
  if package "$work/never-built" refused $settings >refused.log 2>&1; then
    wrong "$settings: packed"
  fi
  [ ! -e refused ] && [ ! -e never-built ] || wrong "$settings: wrote something"
done

if ! package "$work/build-a" signed "${signing[@]}" ZURREG_SIGN_KEY_PASSWORD="$password" \
  >signed.log 2>&1; then
  cat signed.log
  echo "the signed package failed"
  exit 1
fi
grep -qF -- "$password" signed.log && wrong "the key's password was printed"
[ -z "$(ls -A tmp)" ] || wrong "left in the temporary folder: $(ls -A tmp)"
mapfile -t programs < <(program_rows "$root/cmake/windows_programs.txt" | cut -d'|' -f1)
[ "${#programs[@]}" -ge 2 ] || wrong "the build lists ${#programs[@]} programs"

if package "$work/build-a" bad_password "${signing[@]}" ZURREG_SIGN_KEY_PASSWORD=wrong \
  >bad_password.log 2>&1; then
  wrong "a wrong password: packed"
fi
[ ! -e "bad_password/$zip_name" ] || wrong "a wrong password: wrote a zip"

# The zip holds exactly the programs, the four scripts, README.txt, LICENSES.txt and SHA256SUMS.
expected=$( (printf '%s.exe\n' "${programs[@]}"; cd "$root/scripts" && printf '%s\n' *.rgs
  printf '%s\n' README.txt LICENSES.txt SHA256SUMS) | sort)
[ "$(unzip -Z1 "signed/$zip_name" | sort)" = "$expected" ] ||
  wrong "the signed zip holds: $(unzip -Z1 "signed/$zip_name" | tr '\n' ' ')"
mkdir unpacked
unzip -q "signed/$zip_name" -d unpacked
for script in "$root"/scripts/*.rgs; do
  cmp -s "$script" "unpacked/$(basename "$script")" || wrong "$(basename "$script") differs"
done
grep -q '@' unpacked/README.txt && wrong "README.txt keeps a name of its template"
# LICENSES.txt holds, whole, the copyright file of the package that gave each runtime part
# the build linked: the C++ library and the mingw-w64 runtime.
compiler=$(sed -n 's/^ZURREG_CXX_COMPILER:INTERNAL=//p' build-a/CMakeCache.txt)
for part in libstdc++.a libmingwex.a; do
  owner=$(dpkg-query -S "$(realpath "$("$compiler" -print-file-name="$part")")" | cut -d: -f1)
  python3 -c 'import sys
notice = open(sys.argv[1], "rb").read().replace(b"\r\n", b"\n")
sys.exit(open(sys.argv[2], "rb").read() not in notice)' unpacked/LICENSES.txt \
    "/usr/share/doc/$owner/copyright" || wrong "LICENSES.txt lacks the copyright of $owner ($part)"
done
grep -qF "zurreg $version" unpacked/README.txt || wrong "README.txt does not name the version"
# Every other file is summed, and every sum matches.
[ "$(cut -d' ' -f3 unpacked/SHA256SUMS | sort)" = "$(grep -vx SHA256SUMS <<<"$expected")" ] ||
  wrong "SHA256SUMS lists: $(cut -d' ' -f3 unpacked/SHA256SUMS | tr '\n' ' ')"
(cd unpacked && sha256sum --quiet -c SHA256SUMS) || wrong "SHA256SUMS does not match"

for program in "${programs[@]}"; do
  exe=unpacked/$program.exe
  osslsigncode verify -CAfile cert.pem -in "$exe" >"$program.verify" 2>&1 ||
    wrong "$program.exe: the signature does not verify: $(cat "$program.verify")"
  grep -q 'Subject: /CN=zurreg package test' "$program.verify" ||
    wrong "$program.exe: not signed with the test certificate"
  cmp -s "$exe" "build-a/$program.exe" && wrong "$program.exe: shipped unsigned"
done

# A second build folder makes the same bytes; unsigned, they are shipped as built.
if ! package "$work/build-b" unsigned >unsigned.log 2>&1; then
  cat unsigned.log
  echo "the unsigned package failed"
  exit 1
fi
mkdir unpacked-unsigned
unzip -q "unsigned/$zip_name" -d unpacked-unsigned
for program in "${programs[@]}"; do
  cmp -s "build-a/$program.exe" "build-b/$program.exe" ||
    wrong "$program.exe: two builds differ"
  cmp -s "build-b/$program.exe" "unpacked-unsigned/$program.exe" ||
    wrong "$program.exe: the unsigned zip does not hold it as built"
done

exit "$failed"
