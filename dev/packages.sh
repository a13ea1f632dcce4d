# Installs the Debian packages that a script needs when they are missing: as root through
# apt-get, saying first what it installs; as anyone else it says the command that installs them.
#
#   ensure_packages PACKAGE... [--optional PACKAGE...]
#
# Fails when a package before --optional is missing and cannot be installed; the optional ones
# are installed as well, and named in the command, but what lacks them is skipped instead.

ensure_packages() {
  local missing=() missing_needed=0 optional=0 package
  for package in "$@"; do
    if [ "$package" = --optional ]; then optional=1; continue; fi
    package_installed "$package" && continue
    missing+=("$package")
    [ $optional -eq 0 ] && missing_needed=1
  done
  [ ${#missing[@]} -eq 0 ] && return 0

  local install="apt-get update && apt-get install -y ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then
    echo "$(basename "$0"): these packages are missing: ${missing[*]}" >&2
    echo "  install them as root, then run $(basename "$0") again:" >&2
    echo "  $(root_command "${missing[*]}")" >&2
    [ $missing_needed -eq 0 ] && echo "  (going on without them: what needs them is skipped)" >&2
    return $missing_needed
  fi

  echo "$(basename "$0"): installing with apt-get: ${missing[*]}" >&2
  local log
  log=$(mktemp)
  if ! { apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"; } \
      >"$log" 2>&1; then
    tail -n 20 "$log" >&2
    echo "$(basename "$0"): the install failed: $install" >&2
    [ $missing_needed -eq 0 ] && echo "  (going on without them: what needs them is skipped)" >&2
    rm -f "$log"
    return $missing_needed
  fi
  rm -f "$log"
}

package_installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

# The install command for these packages as this user gives it to root: through sudo
# where the user may use it (without a password, or as a member of the group sudo admits).
root_command() {
  if command -v sudo >/dev/null &&
      { sudo -n true 2>/dev/null || id -nG | tr ' ' '\n' | grep -qx -e sudo -e admin; }; then
    echo "sudo apt-get update && sudo apt-get install -y $1"
  else
    echo "su -c 'apt-get update && apt-get install -y $1'"
  fi
}
