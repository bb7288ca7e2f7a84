#!/usr/bin/env bash
# Builds everything and runs every test for the 32-bit targets on a Debian x86_64 host:
# i386 natively and armhf (the device's processor) under qemu-arm, each against Debian's
# multiarch packages of that architecture; armhf-clang is armhf built with clang in Thumb-2,
# as the platform builds for the device. Installs what a new machine lacks (as root).
# Usage: scripts/test-32bit.sh [i386|armhf|armhf-clang]...   (default: all three)
# Build folders are ${BUILD_PREFIX:-build}-<target>; a relative prefix is taken from the
# repository's root.
set -euo pipefail
cd "$(dirname "$0")/.."
targets=("$@")
((${#targets[@]})) || targets=(i386 armhf armhf-clang)
prefix=${BUILD_PREFIX:-build}
[[ $prefix == /* ]] || prefix=$PWD/$prefix

# Host tools (the amd64 JDK compiles the Java side and gives jni.h; JUnit 4, whose jars
# serve every architecture, for the test kit's rule), then per target its compiler and the
# target's own VM, Android libraries and test libraries. clang uses the GCC cross
# toolchain's libstdc++ and binutils for armhf.
packages=(cmake make openjdk-17-jdk-headless:amd64 junit4)
archs=()
for target in "${targets[@]}"; do
  case "$target" in
    i386) packages+=(g++-i686-linux-gnu) ;;
    armhf) packages+=(g++-arm-linux-gnueabihf qemu-user) ;;
    armhf-clang) packages+=(clang g++-arm-linux-gnueabihf qemu-user) ;;
    *) echo "unknown target: $target (i386, armhf or armhf-clang)" >&2; exit 2 ;;
  esac
  arch=${target%-clang}
  archs+=("$arch")
  packages+=("openjdk-17-jre-headless:$arch" "android-libutils-dev:$arch"
             "android-liblog-dev:$arch" "libgtest-dev:$arch" "libbenchmark-dev:$arch")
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
  # Debian's libbacktrace needs a 7z.so of its own architecture in /usr/lib/p7zip, but only
  # the host's p7zip-full can be installed there; the target's is unpacked into the build.
  p7zip_root="$build_dir/p7zip-$arch"
  if [[ ! -e "$p7zip_root/usr/lib/p7zip/7z.so" ]]; then
    mkdir -p "$build_dir/p7zip-download"
    (cd "$build_dir/p7zip-download" && rm -f ./*.deb &&
       apt-get download -q -o APT::Sandbox::User=root "p7zip-full:$arch")
    dpkg-deb -x "$build_dir"/p7zip-download/p7zip-full_*_"$arch".deb "$p7zip_root"
  fi

  echo "=== $target: build and test in $build_dir"
  cmake -S . -B "$build_dir" --toolchain "$PWD/cmake/toolchains/$target.cmake" \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOUCHMGR_P7ZIP_DIR="$p7zip_root/usr/lib/p7zip"
  cmake --build "$build_dir" -j"$(nproc)"
  ctest --test-dir "$build_dir" --output-on-failure -j"$(nproc)"
done
