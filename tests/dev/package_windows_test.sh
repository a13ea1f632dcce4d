#!/usr/bin/env bash
# dev/package_windows.sh: a release signed with a throwaway self-signed certificate holds the
# programs, the scripts, README.txt, the runtime's licences and SHA256SUMS that match them, and
# signatures that verify, each with a timestamp from a timestamp authority on 127.0.0.1 (the
# first service given is unreachable, the second answers); a key on a PKCS#11 token (SoftHSM,
# its tokens in a temporary folder) signs the same way. A wrong password or PIN, timestamp
# services that cannot be reached, or settings that cannot sign give no zip, and the password
# and PIN are never printed. An unsigned release from a second build folder holds the same
# programs byte for byte as the first build made them. Skipped (77) without the tools.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
for tool in x86_64-w64-mingw32-g++-win32 x86_64-w64-mingw32-objdump osslsigncode openssl zip \
  unzip sha256sum setsid dpkg-query python3 softhsm2-util pkcs11-tool; do
  command -v "$tool" >/dev/null || { echo "no $tool: skipped"; exit 77; }
done
module=$(dpkg-query -L libsofthsm2 2>/dev/null | grep '/libsofthsm2\.so$' | head -n 1 || true)
[ -n "$module" ] || { echo "no SoftHSM module: skipped"; exit 77; }
# shellcheck source=dev/windows_programs.sh
. "$root/dev/windows_programs.sh"
version=$(cd "$root" && project_version)
zip_name=zurreg-$version-win64.zip

work=$(mktemp -d)
authority=""
trap '[ -z "$authority" ] || kill "$authority" 2>/dev/null; rm -rf "$work"' EXIT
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

# The timestamp authority, answering for 10 minutes at most; and a port where nothing listens.
openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 2 -subj "/CN=zurreg test timestamps" \
  -addext "extendedKeyUsage=critical,timeStamping" -keyout tsa.key -out tsa.pem 2>/dev/null
echo 01 >tsa.serial
cat >tsa.cnf <<CONFIG
[ tsa ]
default_tsa = test_tsa
[ test_tsa ]
serial = $work/tsa.serial
signer_cert = $work/tsa.pem
signer_key = $work/tsa.key
signer_digest = sha256
default_policy = 1.3.6.1.4.1.99999.1
digests = sha256, sha384, sha512
ess_cert_id_alg = sha256
CONFIG
python3 "$here/timestamp_authority.py" tsa.cnf tsa.port 600 &
authority=$!
for _ in $(seq 100); do [ -s tsa.port ] && break; sleep 0.1; done
[ -s tsa.port ] || { echo "the timestamp authority did not start"; exit 1; }
timestamps=http://127.0.0.1:$(cat tsa.port)/
unreachable=http://127.0.0.1:$(python3 -c 'import socket
s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')/

# The same key and certificate on a SoftHSM token.
pin=$RANDOM$RANDOM
export SOFTHSM2_CONF=$work/softhsm2.conf
mkdir tokens
printf 'directories.tokendir = %s\nobjectstore.backend = file\nlog.level = ERROR\n' \
  "$work/tokens" >"$SOFTHSM2_CONF"
openssl pkcs8 -topk8 -nocrypt -in key.pem -passin "pass:$password" -out token_key.pem
openssl x509 -in cert.pem -outform der -out cert.der
{
  softhsm2-util --init-token --free --label zurreg-test --pin "$pin" --so-pin "$pin"
  softhsm2-util --import token_key.pem --token zurreg-test --label signing --id 01 --pin "$pin"
  pkcs11-tool --module "$module" --token-label zurreg-test --login --pin "$pin" \
    --write-object cert.der --type cert --id 01 --label signing
} >made_token.log 2>&1 || { cat made_token.log; echo "the test token could not be made"; exit 1; }
rm token_key.pem
token=(ZURREG_SIGN_PKCS11_MODULE="$module"
  "ZURREG_SIGN_PKCS11_KEY=pkcs11:token=zurreg-test;object=signing;type=private"
  "ZURREG_SIGN_PKCS11_CERT=pkcs11:token=zurreg-test;object=signing;type=cert"
  ZURREG_SIGN_CA=cert.pem ZURREG_SIGN_TSA_CA=tsa.pem)

# Build folder, output folder, then the settings as NAME=VALUE. Without a terminal (setsid),
# where the key's library would ask again for a wrong password, and no proxy for 127.0.0.1.
package() {
  local build=$1 out=$2
  shift 2
  setsid -w env ZURREG_WINDOWS_BUILD_DIR="$build" TMPDIR="$work/tmp" no_proxy=127.0.0.1 \
    NO_PROXY=127.0.0.1 "$@" "$root/dev/package_windows.sh" "$out" </dev/null
}
# As package, with what it prints in OUTDIR.log; the test stops where it fails.
must_package() {
  package "$@" >"$2.log" 2>&1 || { cat "$2.log"; echo "packing into $2 failed"; exit 1; }
}
signing=(ZURREG_SIGN_CERT=cert.pem ZURREG_SIGN_KEY=key.pem ZURREG_SIGN_CA=cert.pem
  ZURREG_SIGN_TSA_CA=tsa.pem)

# Settings that cannot sign fail before the build: settings, then what the failure says.
refusals=(
  "ZURREG_SIGN_CERT=cert.pem ZURREG_SIGN_NO_TIMESTAMP=1|set ZURREG_SIGN_KEY or ZURREG_SIGN_PKCS11_KEY"
  "ZURREG_SIGN_KEY=key.pem ZURREG_SIGN_NO_TIMESTAMP=1|set ZURREG_SIGN_CERT or ZURREG_SIGN_PKCS11_CERT"
  "ZURREG_SIGN_CERT=missing.pem ZURREG_SIGN_KEY=key.pem ZURREG_SIGN_NO_TIMESTAMP=1|cannot read $work/missing.pem"
  "${signing[*]}|set ZURREG_SIGN_TIMESTAMP_URL, or ZURREG_SIGN_NO_TIMESTAMP=1"
  "${signing[*]} ZURREG_SIGN_NO_TIMESTAMP=yes|ZURREG_SIGN_NO_TIMESTAMP is 1 or unset"
  "${signing[*]} ZURREG_SIGN_NO_TIMESTAMP=1 ZURREG_SIGN_TIMESTAMP_URL=$timestamps|not both"
  "${token[*]/#ZURREG_SIGN_PKCS11_MODULE=*/ZURREG_SIGN_PKCS11_MODULE=missing.so} ZURREG_SIGN_NO_TIMESTAMP=1|cannot read $work/missing.so"
  "${token[*]/%type=private/type=private;pin-value=$pin} ZURREG_SIGN_NO_TIMESTAMP=1|a PKCS#11 URI holds a PIN"
  "${token[*]} ZURREG_SIGN_KEY=key.pem ZURREG_SIGN_NO_TIMESTAMP=1|not both"
)
for entry in "${refusals[@]}"; do
  settings=${entry%|*}
  # shellcheck disable=SC2086  # settings is a list of words
  if package "$work/never-built" refused $settings >refused.log 2>&1; then
    wrong "$settings: packed"
  elif ! grep -qF -- "${entry##*|}" refused.log; then
    wrong "$settings: expected \"${entry##*|}\", got: $(cat refused.log)"
  fi
  [ ! -e refused ] && [ ! -e never-built ] || wrong "$settings: wrote something"
  grep -qF -- "$pin" refused.log && wrong "$settings: the PIN was printed"
done

must_package "$work/build-a" signed "${signing[@]}" ZURREG_SIGN_KEY_PASSWORD="$password" \
  ZURREG_SIGN_TIMESTAMP_URL="$unreachable $timestamps"
grep -qF -- "$password" signed.log && wrong "the key's password was printed"
[ -z "$(ls -A tmp)" ] || wrong "left in the temporary folder: $(ls -A tmp)"
mapfile -t programs < <(program_rows "$root/cmake/windows_programs.txt" | cut -d'|' -f1)
[ "${#programs[@]}" -ge 2 ] || wrong "the build lists ${#programs[@]} programs"

# Each program of an unpacked release (the folder) signed by the test certificate, with a
# timestamp that verifies.
verify_signatures() {
  local program exe
  for program in "${programs[@]}"; do
    exe=$1/$program.exe
    osslsigncode verify -CAfile cert.pem -TSA-CAfile tsa.pem -in "$exe" >"$exe.verify" 2>&1 ||
      wrong "$exe: the signature does not verify: $(cat "$exe.verify")"
    grep -q 'Subject: /CN=zurreg package test' "$exe.verify" ||
      wrong "$exe: not signed with the test certificate"
    grep -qx 'Timestamp Server Signature verification: ok' "$exe.verify" ||
      wrong "$exe: no timestamp that verifies: $(grep -i timestamp "$exe.verify")"
    cmp -s "$exe" "build-a/$program.exe" && wrong "$exe: shipped unsigned"
    rm "$exe.verify"
  done
}

# Signing that fails after the build writes no zip: a wrong password, no timestamp service
# that answers, a wrong PIN. Name, then the settings.
for entry in \
  "bad_password|${signing[*]} ZURREG_SIGN_KEY_PASSWORD=wrong ZURREG_SIGN_TIMESTAMP_URL=$timestamps" \
  "unreachable|${signing[*]} ZURREG_SIGN_KEY_PASSWORD=$password ZURREG_SIGN_TIMESTAMP_URL=$unreachable" \
  "bad_pin|${token[*]} ZURREG_SIGN_KEY_PASSWORD=1$pin ZURREG_SIGN_TIMESTAMP_URL=$timestamps"; do
  name=${entry%%|*}
  # shellcheck disable=SC2086  # a list of words
  if package "$work/build-a" "$name" ${entry#*|} >"$name.log" 2>&1; then
    wrong "$name: packed"
  fi
  [ ! -e "$name/$zip_name" ] || wrong "$name: wrote a zip"
  grep -qF -- "$pin" "$name.log" && wrong "$name: the PIN was printed"
done
[ -z "$(ls -A tmp)" ] || wrong "left in the temporary folder: $(ls -A tmp)"

must_package "$work/build-a" token "${token[@]}" ZURREG_SIGN_KEY_PASSWORD="$pin" \
  ZURREG_SIGN_TIMESTAMP_URL="$timestamps"
grep -qF -- "$pin" token.log && wrong "the token's PIN was printed"
mkdir unpacked-token
unzip -q "token/$zip_name" -d unpacked-token
verify_signatures unpacked-token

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
grep -qE '@[A-Z]+@' unpacked/README.txt && wrong "README.txt keeps a name of its template"
grep -qF "zurreg $version" unpacked/README.txt || wrong "README.txt does not name the version"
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
# Every other file is summed, and every sum matches.
[ "$(cut -d' ' -f3 unpacked/SHA256SUMS | sort)" = "$(grep -vx SHA256SUMS <<<"$expected")" ] ||
  wrong "SHA256SUMS lists: $(cut -d' ' -f3 unpacked/SHA256SUMS | tr '\n' ' ')"
(cd unpacked && sha256sum --quiet -c SHA256SUMS) || wrong "SHA256SUMS does not match"
verify_signatures unpacked

# A second build folder makes the same bytes; unsigned, they are shipped as built.
must_package "$work/build-b" unsigned
mkdir unpacked-unsigned
unzip -q "unsigned/$zip_name" -d unpacked-unsigned
for program in "${programs[@]}"; do
  cmp -s "build-a/$program.exe" "build-b/$program.exe" ||
    wrong "$program.exe: two builds differ"
  cmp -s "build-b/$program.exe" "unpacked-unsigned/$program.exe" ||
    wrong "$program.exe: the unsigned zip does not hold it as built"
done

exit "$failed"
