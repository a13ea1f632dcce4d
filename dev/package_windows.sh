#!/usr/bin/env bash
# Makes the Windows release: builds and checks the programs (dev/check_windows_binary.sh),
# signs them when a code-signing certificate is given, and writes
# OUTDIR/zurreg-VERSION-win64.zip with the programs, the four scripts, README.txt for the
# person who installs them, LICENSES.txt with the licences of the runtime linked into the
# programs, and SHA256SUMS of those files.
#
#   dev/package_windows.sh OUTDIR
#
# Signing (osslsigncode) takes place when a key is given, in a file or on a PKCS#11 token:
#   ZURREG_SIGN_KEY            the private key in a file (PEM or DER), or
#   ZURREG_SIGN_PKCS11_MODULE  the PKCS#11 module of the token or HSM that holds the key, and
#   ZURREG_SIGN_PKCS11_KEY     the key's PKCS#11 URI (pkcs11:token=...;object=...;type=private)
#   ZURREG_SIGN_CERT           the code-signing certificate, with its chain (PEM or DER), or
#   ZURREG_SIGN_PKCS11_CERT    the certificate's PKCS#11 URI on the token
#   ZURREG_SIGN_KEY_PASSWORD   the key's password or the token's PIN, if it has one; it is never
#                              printed nor passed on a command line (osslsigncode reads it from
#                              a file of mode 600 in a temporary folder, removed after signing)
#   ZURREG_SIGN_TIMESTAMP_URL  RFC 3161 timestamp services, separated by spaces, tried in turn:
#                              every signature gets a timestamp, so that it stays valid after the
#                              certificate expires
#   ZURREG_SIGN_NO_TIMESTAMP   1 to sign without a timestamp, which must be asked for
#   ZURREG_SIGN_CA             the certificates the signatures must chain to, and
#   ZURREG_SIGN_TSA_CA         those the timestamps must chain to (default, each: the system's
#                              certificate bundle)
# ZURREG_WINDOWS_BUILD_DIR names the build folder (default: build-windows in the project).
# The files in the zip carry the time of SOURCE_DATE_EPOCH, by default that of the last commit.
set -euo pipefail

die() {
  echo "windows package: $*" >&2
  exit 1
}

[ $# -eq 1 ] || { echo "usage: $0 OUTDIR" >&2; exit 2; }
out=$(realpath -m -- "$1")
root=$(cd "$(dirname "$0")/.." && pwd)
export ZURREG_WINDOWS_BUILD_DIR
ZURREG_WINDOWS_BUILD_DIR=$(realpath -m -- "${ZURREG_WINDOWS_BUILD_DIR:-$root/build-windows}")
build=$ZURREG_WINDOWS_BUILD_DIR
# Files are named from the caller's folder.
for setting in ZURREG_SIGN_CERT ZURREG_SIGN_KEY ZURREG_SIGN_CA ZURREG_SIGN_TSA_CA \
  ZURREG_SIGN_PKCS11_MODULE; do
  [ -z "${!setting:-}" ] || printf -v "$setting" '%s' "$(realpath -m -- "${!setting}")"
done
cd "$root"
# shellcheck source=dev/windows_programs.sh
. dev/windows_programs.sh
version=$(project_version)
package=zurreg-$version-win64

# Wrong signing settings are found before the build, not after it. What osslsigncode is
# given: the key and certificate, and the timestamp services.
signing=false
signer=()
timestamps=()
timestamps_verified=()
if [ -n "${ZURREG_SIGN_CERT:-}${ZURREG_SIGN_KEY:-}${ZURREG_SIGN_PKCS11_MODULE:-}" ] ||
  [ -n "${ZURREG_SIGN_PKCS11_KEY:-}${ZURREG_SIGN_PKCS11_CERT:-}" ]; then
  readable=(${ZURREG_SIGN_CA:+"$ZURREG_SIGN_CA"} ${ZURREG_SIGN_TSA_CA:+"$ZURREG_SIGN_TSA_CA"})
  if [ -n "${ZURREG_SIGN_PKCS11_MODULE:-}${ZURREG_SIGN_PKCS11_KEY:-}" ]; then
    [ -n "${ZURREG_SIGN_PKCS11_MODULE:-}" ] && [ -n "${ZURREG_SIGN_PKCS11_KEY:-}" ] ||
      die "set both ZURREG_SIGN_PKCS11_MODULE and ZURREG_SIGN_PKCS11_KEY to sign with a token"
    [ -z "${ZURREG_SIGN_KEY:-}" ] || die "set ZURREG_SIGN_KEY or ZURREG_SIGN_PKCS11_KEY, not both"
    # A PIN in a URI would be on osslsigncode's command line.
    [[ "$ZURREG_SIGN_PKCS11_KEY ${ZURREG_SIGN_PKCS11_CERT:-}" != *pin-value=* ]] ||
      die "a PKCS#11 URI holds a PIN: give it in ZURREG_SIGN_KEY_PASSWORD instead"
    readable+=("$ZURREG_SIGN_PKCS11_MODULE")
    signer=(-pkcs11module "$ZURREG_SIGN_PKCS11_MODULE" -key "$ZURREG_SIGN_PKCS11_KEY")
  else
    [ -n "${ZURREG_SIGN_KEY:-}" ] || die "set ZURREG_SIGN_KEY or ZURREG_SIGN_PKCS11_KEY to sign"
    readable+=("$ZURREG_SIGN_KEY")
    signer=(-key "$ZURREG_SIGN_KEY")
  fi
  if [ -n "${ZURREG_SIGN_PKCS11_CERT:-}" ]; then
    [ -n "${ZURREG_SIGN_PKCS11_MODULE:-}" ] && [ -z "${ZURREG_SIGN_CERT:-}" ] ||
      die "ZURREG_SIGN_PKCS11_CERT needs a key on the token, and no ZURREG_SIGN_CERT"
    signer+=(-pkcs11cert "$ZURREG_SIGN_PKCS11_CERT")
  else
    [ -n "${ZURREG_SIGN_CERT:-}" ] || die "set ZURREG_SIGN_CERT or ZURREG_SIGN_PKCS11_CERT to sign"
    readable+=("$ZURREG_SIGN_CERT")
    signer+=(-certs "$ZURREG_SIGN_CERT")
  fi
  for file in "${readable[@]}"; do
    [ -f "$file" ] && [ -r "$file" ] || die "cannot read $file"
  done

  case "${ZURREG_SIGN_NO_TIMESTAMP:-}" in
    "") [ -n "${ZURREG_SIGN_TIMESTAMP_URL:-}" ] ||
      die "a signature without a timestamp stops being valid when the certificate expires:" \
        "set ZURREG_SIGN_TIMESTAMP_URL, or ZURREG_SIGN_NO_TIMESTAMP=1 to sign without one" ;;
    1) [ -z "${ZURREG_SIGN_TIMESTAMP_URL:-}" ] ||
      die "set ZURREG_SIGN_TIMESTAMP_URL or ZURREG_SIGN_NO_TIMESTAMP=1, not both" ;;
    *) die "ZURREG_SIGN_NO_TIMESTAMP is 1 or unset" ;;
  esac
  read -ra urls <<<"${ZURREG_SIGN_TIMESTAMP_URL:-}"
  for url in "${urls[@]}"; do timestamps+=(-ts "$url"); done
  command -v osslsigncode >/dev/null || die "signing needs osslsigncode (Debian package osslsigncode)"
  if [ "${#timestamps[@]}" -gt 0 ]; then
    tsa_ca=${ZURREG_SIGN_TSA_CA:-$(osslsigncode --version | sed -n 's/^Default -CAfile location: //p')}
    [ -n "$tsa_ca" ] || die "osslsigncode names no certificate bundle: set ZURREG_SIGN_TSA_CA"
    timestamps_verified=(-TSA-CAfile "$tsa_ca")
  fi
  signing=true
fi
command -v zip >/dev/null || die "packing needs zip (Debian package zip)"
command -v dpkg-query >/dev/null || die "finding the runtime's licences needs dpkg-query (a Debian system)"

stage=$(mktemp -d)
secrets=$(mktemp -d)
trap 'rm -rf "$stage" "$secrets"' EXIT

# osslsigncode reads the key's password or the token's PIN from a file that only this user may
# read: it is never printed nor passed on a command line, nor left in the environment of the
# build.
password=()
if [ -n "${ZURREG_SIGN_KEY_PASSWORD:-}" ]; then
  (umask 077 && printf '%s' "$ZURREG_SIGN_KEY_PASSWORD" >"$secrets/password")
  password=(-readpass "$secrets/password")
fi
unset ZURREG_SIGN_KEY_PASSWORD

dev/check_windows_binary.sh

# osslsigncode's verify succeeds on a timestamp that does not verify: its own line must say so.
sign() {
  local description=$1 program=$2
  osslsigncode sign -h sha256 -n "$description" "${signer[@]}" "${password[@]}" \
    "${timestamps[@]}" -in "$build/$program" -out "$stage/$program" \
    </dev/null >"$stage/sign.log" 2>&1 || { cat "$stage/sign.log" >&2; die "signing $program failed"; }
  osslsigncode verify ${ZURREG_SIGN_CA:+-CAfile "$ZURREG_SIGN_CA"} "${timestamps_verified[@]}" \
    -in "$stage/$program" >"$stage/sign.log" 2>&1 ||
    { cat "$stage/sign.log" >&2; die "the signature of $program does not verify"; }
  if [ "${#timestamps[@]}" -gt 0 ] &&
    ! grep -qx 'Timestamp Server Signature verification: ok' "$stage/sign.log"; then
    cat "$stage/sign.log" >&2
    die "the timestamp of $program does not verify"
  fi
  rm "$stage/sign.log"
}

files=()
programs=""
programs_named=""
parts=()
while IFS='|' read -r name description level; do
  if $signing; then
    sign "$description" "$name.exe"
  else
    cp "$build/$name.exe" "$stage/"
  fi
  files+=("$name.exe")
  programs_named+="$name.exe, "
  rights=""
  [ "$level" = requireAdministrator ] && rights=" (asks for administrator rights)"
  programs+=$(printf '%-14s%s%s' "$name.exe" "$description" "$rights")$'\n'
done < <(program_rows cmake/windows_programs.txt)
rm -rf "$secrets"
# Signing changes the binaries: they must pass the check as they ship.
$signing && dev/check_windows_binary.sh --no-build "${files[@]/#/$stage/}" >/dev/null

for script in scripts/*.rgs; do
  cp "$script" "$stage/"
  files+=("$(basename "$script")")
done

# LICENSES.txt: the licences of what the static link puts into the programs beside their own
# code (the compiler's C++ library, libgcc and stack protector, the mingw-w64 runtime), each
# as the Debian package that installed the part gives it, found through the compiler that
# built them. Identical texts are given once.
compiler=$(sed -n 's/^ZURREG_CXX_COMPILER:INTERNAL=//p' "$build/CMakeCache.txt")
declare -A packages_of texts_of
order=()
for part in libstdc++.a libgcc.a libgcc_eh.a libssp.a crt2.o libmingw32.a libmingwex.a libmsvcrt.a; do
  file=$(realpath -e -- "$("$compiler" -print-file-name="$part")" 2>/dev/null) ||
    die "the compiler $compiler has no $part"
  owner=$(dpkg-query -S "$file" 2>/dev/null | head -n 1 | cut -d: -f1) ||
    die "no installed package holds $file"
  [ -n "$owner" ] || die "no installed package holds $file"
  copyright=/usr/share/doc/$owner/copyright
  [ -r "$copyright" ] || die "$owner has no $copyright"
  sum=$(sha256sum <"$copyright" | cut -d' ' -f1)
  if [ -z "${texts_of[$sum]:-}" ]; then
    order+=("$sum")
    texts_of[$sum]=$copyright
  fi
  [[ " ${packages_of[$sum]:-} " == *" $owner "* ]] || packages_of[$sum]+=" $owner"
  parts+=("$part: $owner $(dpkg-query -W -f='${Version}' "$owner")")
done
{
  echo "Licences of the software linked into ${programs_named%, }"
  echo
  echo "Besides their own code, the programs hold these parts, linked statically, each from the"
  echo "Debian package named, whose copyright file follows below:"
  echo
  printf '    %s\n' "${parts[@]}"
  for sum in "${order[@]}"; do
    echo
    echo "=============================================================================="
    echo "${packages_of[$sum]# } (${texts_of[$sum]})"
    echo "=============================================================================="
    echo
    cat -- "${texts_of[$sum]}"
  done
} | sed 's/\r*$/\r/' >"$stage/LICENSES.txt"
files+=(LICENSES.txt)

# README.txt in Windows line ends, the programs listed where the template says @PROGRAMS@.
awk -v version="$version" -v programs="${programs%$'\n'}" '
  { gsub(/@VERSION@/, version) }
  $0 == "@PROGRAMS@" { $0 = programs }
  { gsub(/\n/, "\r\n"); printf "%s\r\n", $0 }
' dev/package_windows_readme.txt >"$stage/README.txt"
files+=(README.txt)

(cd "$stage" && sha256sum -- "${files[@]}" >SHA256SUMS)
files+=(SHA256SUMS)

# The same files give the same zip: fixed times, modes and order, no extra attributes.
epoch=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || echo 0)}
mkdir -p "$out"
zip_file=$out/$package.zip
(
  cd "$stage"
  chmod 0644 -- "${files[@]}"
  TZ=UTC touch -d "@$epoch" -- "${files[@]}"
  rm -f "$zip_file.part"
  TZ=UTC zip -q -X -D "$zip_file.part" "${files[@]}"
)
mv "$zip_file.part" "$zip_file"
$signing && kind=signed || kind=unsigned
echo "windows package: $zip_file ($kind: ${files[*]})"
