#!/usr/bin/env bash
# The host kit with the natives of both 64-bit Linux hosts: reconfigures the amd64 build
# HOST_BUILD to carry the natives' jar of the arm64 build ARM64_BUILD (a cross build of this
# tree, scripts/test-cross.sh arm64 or scripts/build-kit.sh), rebuilds what that changes and
# runs the tests of a user's project against the installed kit: the example's tests on this
# machine and in the arm64 VM under qemu-aarch64, and its Maven and Gradle builds.
# Usage: scripts/test-kit-hosts.sh HOST_BUILD ARM64_BUILD
set -euo pipefail
cd "$(dirname "$0")/.."
host_build=$1
arm64_build=$(realpath "$2")
echo "=== The kit of $host_build with the natives of $arm64_build"
cmake -S . -B "$host_build" -DTOUCHMGR_OTHER_NATIVES="$arm64_build"
cmake --build "$host_build" -j"$(nproc)"
ctest --test-dir "$host_build" --output-on-failure -j"$(nproc)" \
  -R '^(example_project|maven_project|gradle_project|aarch64_example_project)_'
