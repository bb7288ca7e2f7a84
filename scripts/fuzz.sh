#!/usr/bin/env bash
# Builds the gesture record fuzzer with clang (ASan, UBSan and libFuzzer) and runs it for a
# bounded time, starting from the seeds in tests/fuzz/corpus; any finding fails the run and
# leaves the input in BUILD_DIR/tests/fuzz/artifacts. First it proves, with the same harness
# and a reader that trusts a record's counts, that a read past the record ends the run.
# Installs what a new machine lacks (Debian packages, as root).
# Usage: scripts/fuzz.sh [BUILD_DIR] [SECONDS]   (defaults: build-fuzz, 90)
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build-fuzz}
seconds=${2:-90}

source scripts/packages.sh
packages=("${host_packages[@]}" clang libclang-rt-dev llvm)
arch=$(dpkg --print-architecture)
scripts/install-missing.sh "${packages[@]/%/:$arch}"

export JAVA_HOME=/usr/lib/jvm/java-17-openjdk-$arch

CC=clang CXX=clang++ cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTOUCHMGR_SANITIZE="address;undefined" -DTOUCHMGR_FUZZ=ON -DTOUCHMGR_FUZZ_SECONDS="$seconds"
cmake --build "$build_dir" -j"$(nproc)" --target gesture_fuzzer gesture_fuzzer_unchecked
ctest --test-dir "$build_dir" --output-on-failure -R '^gesture_fuzzer_faults_on_a_read_past_the_record$'
ctest --test-dir "$build_dir" --output-on-failure -R '^gesture_fuzzer_finds_nothing$'
# The run's figures: executions, coverage of the bridge (cov), corpus (corp).
grep -E '^#[0-9]+[[:space:]]+DONE|^stat::|^Done ' "$build_dir/Testing/Temporary/LastTest.log" || true
