# How every Windows binary is compiled and linked: hardened, stripped, and the same bytes from
# every clean build wherever it is built. Included before the first target, so that the layer
# libraries are compiled this way too.

add_compile_options(-fstack-protector-strong
  # No path of this machine in the binary: the source folder, then the build folder, which is
  # often inside it (the last map that matches wins).
  -ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
  -ffile-prefix-map=${CMAKE_BINARY_DIR}=build)

# -fstack-protector-strong again: the link adds the library that reports a broken guard.
add_link_options(-fstack-protector-strong -s
  -Wl,--tsaware
  -Wl,--major-subsystem-version,6 -Wl,--minor-subsystem-version,0
  -Wl,--no-insert-timestamp)
