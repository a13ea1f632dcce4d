# The Windows programs and the project's version, for the scripts that build, check and pack
# them. Paths are taken from the project's folder.

# The version that project() in CMakeLists.txt gives, e.g. 1.0.0.
project_version() {
  local version
  version=$(sed -n 's/^project(zurreg VERSION \([0-9]\+\.[0-9]\+\.[0-9]\+\)[ )].*/\1/p' CMakeLists.txt)
  [ -n "$version" ] || { echo "CMakeLists.txt: project() gives no VERSION x.y.z" >&2; return 1; }
  echo "$version"
}

# The fourth field of the programs' file version, as cmake/windows_build.cmake finds it: the
# number of commits up to the one built; 0 outside git and in a shallow clone.
build_number() {
  if [ "$(git rev-parse --is-shallow-repository 2>/dev/null)" = false ]; then
    git rev-list --count HEAD
  else
    echo 0
  fi
}

# The programs of a list in the format of cmake/windows_programs.txt: every one, or the one
# with the given name (nothing when the list has none of that name). One
# "name|file description|execution level" a line.
program_rows() {
  awk -F'|' -v name="${2:-}" '!/^#/ && NF == 3 && (name == "" || $1 == name)' "$1"
}
