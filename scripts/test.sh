#!/usr/bin/env bash
# Installs what a new machine lacks (Debian packages, as root), builds everything and runs
# every test. Usage: scripts/test.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build}

source scripts/packages.sh
# Qualified with the host's architecture: a 32-bit copy of a package does not count.
arch=$(dpkg --print-architecture)
scripts/install-missing.sh "${host_packages[@]/%/:$arch}"

# Another JDK may be installed beside 17; the build and the tests use 17.
export JAVA_HOME=/usr/lib/jvm/java-17-openjdk-$arch

cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build_dir" -j"$(nproc)"
ctest --test-dir "$build_dir" --output-on-failure -j"$(nproc)"
