#!/usr/bin/env bash
# Builds the host kit that Java teams install (kit/README.md), without the tests: on an
# amd64 machine one kit with the natives of both 64-bit Linux hosts, linux-x86_64 and
# linux-aarch64 (the latter a cross build in BUILD_DIR-arm64, which the kit's build takes
# through TOUCHMGR_OTHER_NATIVES); elsewhere, or with --host-only, this machine's alone.
# Installs what a new machine lacks (Debian packages, as root). Then:
#   cmake --install BUILD_DIR --prefix DIR
# Usage: scripts/build-kit.sh [--host-only] [BUILD_DIR]   (default: build-kit)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
source scripts/target-p7zip.sh
host_only=false
if [[ ${1:-} == --host-only ]]; then
  host_only=true
  shift
fi
build_dir=${1:-build-kit}
[[ $build_dir == /* ]] || build_dir=$PWD/$build_dir
arch=$(dpkg --print-architecture)
[[ $arch == amd64 ]] || host_only=true

packages=("${host_packages[@]/%/:$arch}")
update=()
if ! $host_only; then
  # Read whole before it is searched: grep -q may stop reading, failing the pipe.
  foreign=$(dpkg --print-foreign-architectures)
  if ! grep -qx arm64 <<<"$foreign"; then
    dpkg --add-architecture arm64
    update=(--update)  # the new architecture's package lists are not there yet
  fi
  packages+=("${cross_arm64_packages[@]}" "${kit_arch_packages[@]/%/:arm64}")
fi
scripts/install-missing.sh "${update[@]}" "openjdk-17-jdk-headless:$arch" "${packages[@]}"
export JAVA_HOME=/usr/lib/jvm/java-17-openjdk-$arch

others=()
if ! $host_only; then
  target_p7zip "$build_dir-arm64" arm64
  cmake -S . -B "$build_dir-arm64" --toolchain "$PWD/cmake/toolchains/arm64.cmake" \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOUCHMGR_BUILD_TESTS=OFF \
        -DTOUCHMGR_P7ZIP_DIR="$p7zip_dir"
  cmake --build "$build_dir-arm64" -j"$(nproc)" --target touchmanager_natives
  others=(-DTOUCHMGR_OTHER_NATIVES="$build_dir-arm64")
fi
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOUCHMGR_BUILD_TESTS=OFF \
      "${others[@]}"
cmake --build "$build_dir" -j"$(nproc)"
echo "Built the kit in $build_dir; install it with: cmake --install $build_dir --prefix DIR"
