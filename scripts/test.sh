#!/usr/bin/env bash
# Installs what a new machine lacks (Debian packages, as root), builds everything and runs
# every test, with GCC or, given --clang, with clang (the platform's compiler).
# Usage: scripts/test.sh [--clang] [BUILD_DIR]   (default: build, or build-clang)
set -euo pipefail
cd "$(dirname "$0")/.."
toolchain=()
build_dir=build
if [[ ${1:-} == --clang ]]; then
  toolchain=(--toolchain "$PWD/cmake/toolchains/clang.cmake")
  build_dir=build-clang
  shift
fi
build_dir=${1:-$build_dir}

source scripts/packages.sh
# Qualified with the host's architecture: a 32-bit copy of a package does not count.
arch=$(dpkg --print-architecture)
packages=("${host_packages[@]}" "${check_packages[@]}")
# -Xcheck:jni's reports differ between updates of the VM (one kind was dropped in 17.0.17):
# the suite runs on the update that Debian offers now, as the 32-bit suites' VMs do.
scripts/install-missing.sh --current "openjdk-17-jdk-headless:$arch" "${packages[@]/%/:$arch}"

# Another JDK may be installed beside 17; the build and the tests use 17.
export JAVA_HOME=/usr/lib/jvm/java-17-openjdk-$arch

cmake -S . -B "$build_dir" "${toolchain[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build_dir" -j"$(nproc)"
ctest --test-dir "$build_dir" --output-on-failure -j"$(nproc)"
