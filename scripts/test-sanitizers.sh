#!/usr/bin/env bash
# Builds everything with the sanitizers and runs the tests under them; any report fails the
# run. Installs what a new machine lacks (Debian packages, as root).
#   PREFIX-asan: AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer; every test.
#   PREFIX-tsan: ThreadSanitizer; the lifecycle, control, gesture, load, churn, replay,
#   recording, release guard, listener release and delivery engine tests.
# Usage: scripts/test-sanitizers.sh [PREFIX]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
prefix=${1:-build}

source scripts/packages.sh
packages=("${host_packages[@]}" "${check_packages[@]}" libasan8 libubsan1 liblsan0 libtsan2)
arch=$(dpkg --print-architecture)
scripts/install-missing.sh "${packages[@]/%/:$arch}"

export JAVA_HOME=/usr/lib/jvm/java-17-openjdk-$arch
jobs=$(nproc)

cmake -S . -B "$prefix-asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOUCHMGR_SANITIZE="address;undefined"
cmake --build "$prefix-asan" -j"$jobs"
ctest --test-dir "$prefix-asan" --output-on-failure -j"$jobs"

# Test binaries are picked by label (each discovered test carries its binary's name), and
# the proof that TSan reports a race by its name.
tsan_binaries="lifecycle_tests|nofactory_tests|control_tests|gesture_tests|load_stress_tests"
tsan_binaries+="|churn_tests|replay_tests|release_guard_tests|listener_release_tests|record_tests"
tsan_binaries+="|delivery_engine_tests|sanitizer_order_tests"
cmake -S . -B "$prefix-tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOUCHMGR_SANITIZE=thread
cmake --build "$prefix-tsan" -j"$jobs"
ctest --test-dir "$prefix-tsan" --output-on-failure -j"$jobs" -L "^($tsan_binaries)$"
ctest --test-dir "$prefix-tsan" --output-on-failure -R '^sanitizer_reports_'
