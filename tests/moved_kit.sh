# Sourced by the tests that run a user's project against the installed kit: how they fail,
# and the kit installed into a fresh scratch folder and moved, so that nothing may lead back
# to where it was installed.

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# install_moved_kit BUILD SCRATCH: empties SCRATCH, installs BUILD into it and moves the
# tree; sets scratch to SCRATCH's real path and kit to the moved tree.
install_moved_kit() {
  rm -rf "$2"
  mkdir -p "$2"
  scratch=$(realpath "$2")
  cmake --install "$1" --prefix "$scratch/staged" >"$scratch/install.log" ||
    fail "cmake --install: $(cat "$scratch/install.log")"
  mv "$scratch/staged" "$scratch/kit"
  kit=$scratch/kit
}
