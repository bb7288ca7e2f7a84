#!/usr/bin/env bash
# Builds the fuzzers with clang (ASan, UBSan and libFuzzer) and runs them for a bounded time,
# half each: the gesture record fuzzer from the seeds in tests/fuzz/corpus, the gesture script
# reader's from the sample scripts and tests/fuzz/script_corpus. Any finding fails the run and
# leaves the input in BUILD_DIR/tests/fuzz/artifacts (script_artifacts). First each proves,
# with its harness and a reader that reads past the input (a record's counts trusted, a byte
# past the text), that such a read ends the run.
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
cmake --build "$build_dir" -j"$(nproc)" --target gesture_fuzzer gesture_fuzzer_unchecked \
  script_fuzzer script_fuzzer_overreading
ctest --test-dir "$build_dir" --output-on-failure \
  -R '^(gesture_fuzzer_faults_on_a_read_past_the_record|script_fuzzer_faults_on_a_read_past_the_text)$'
# One after the other, each with its half of the time; the figures of each run: executions,
# coverage (cov), corpus (corp).
for fuzzer in gesture_fuzzer script_fuzzer; do
  ctest --test-dir "$build_dir" --output-on-failure -R "^${fuzzer}_finds_nothing\$"
  grep -E '^#[0-9]+[[:space:]]+DONE|^stat::|^Done ' "$build_dir/Testing/Temporary/LastTest.log" || true
done
