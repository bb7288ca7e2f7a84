# Sourced by the tests that run a user's project against the installed kit: how they fail,
# and the kit installed into a fresh scratch folder and moved, so that nothing may lead back
# to where it was installed.

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# bounded WHAT COMMAND...: runs the command, ended if it has not within its bound (the
# build tool's run, its tests with the kit's own cleanup bounds of seconds, ends within a few
# minutes; a kit or a guard that hangs a user's run must fail here, not at CTest's limit).
bounded() {
  local what=$1 status=0
  shift
  timeout --kill-after=10 "${TOUCHMGR_USER_RUN_BOUND:-300}" "$@" || status=$?
  if ((status == 124 || status == 137)); then
    fail "$what did not end within ${TOUCHMGR_USER_RUN_BOUND:-300} seconds: the kit hangs a user's run"
  fi
  return "$status"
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
