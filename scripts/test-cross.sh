#!/usr/bin/env bash
# Builds everything and runs every test for the other architectures on a Debian x86_64 host,
# each against Debian's multiarch packages of that architecture: i386 natively, armhf (the
# device's processor) under qemu-arm, arm64 (the hosts that Java developers increasingly work
# on) under qemu-aarch64; armhf-clang is armhf built with clang in Thumb-2, as the platform
# builds for the device. Installs what a new machine lacks (as root).
# Usage: scripts/test-cross.sh [i386|armhf|armhf-clang|arm64]...   (default: all four)
# Build folders are ${BUILD_PREFIX:-build}-<target>; a relative prefix is taken from the
# repository's root.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
source scripts/target-p7zip.sh
targets=("$@")
((${#targets[@]})) || targets=(i386 armhf armhf-clang arm64)
prefix=${BUILD_PREFIX:-build}
[[ $prefix == /* ]] || prefix=$PWD/$prefix

packages=("${cross_host_packages[@]}")
archs=()
for target in "${targets[@]}"; do
  case "$target" in
    i386) packages+=("${cross_i386_packages[@]}") ;;
    armhf) packages+=("${cross_armhf_packages[@]}") ;;
    armhf-clang) packages+=("${cross_armhf_clang_packages[@]}") ;;
    arm64) packages+=("${cross_arm64_packages[@]}") ;;
    *) echo "unknown target: $target (i386, armhf, armhf-clang or arm64)" >&2; exit 2 ;;
  esac
  arch=${target%-clang}
  archs+=("$arch")
  packages+=("${cross_arch_packages[@]/%/:$arch}")
done

# The list is read whole before it is searched: grep -q would stop reading at its first
# match, and under pipefail the writer's SIGPIPE would fail the test now and then.
foreign=$(dpkg --print-foreign-architectures)
update=()
for arch in "${archs[@]}"; do
  if ! grep -qx "$arch" <<<"$foreign"; then
    dpkg --add-architecture "$arch"
    foreign+=$'\n'$arch
    update=(--update)  # the new architecture's package lists are not there yet
  fi
done
scripts/install-missing.sh "${update[@]}" "${packages[@]}"

export JAVA_HOME=/usr/lib/jvm/java-17-openjdk-amd64

for target in "${targets[@]}"; do
  arch=${target%-clang}
  build_dir="$prefix-$target"
  target_p7zip "$build_dir" "$arch"

  echo "=== $target: build and test in $build_dir"
  cmake -S . -B "$build_dir" --toolchain "$PWD/cmake/toolchains/$target.cmake" \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOUCHMGR_P7ZIP_DIR="$p7zip_dir"
  cmake --build "$build_dir" -j"$(nproc)"
  ctest --test-dir "$build_dir" --output-on-failure -j"$(nproc)"
done
