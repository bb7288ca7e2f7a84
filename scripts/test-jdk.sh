#!/usr/bin/env bash
# Runs the host build's Java-facing tests on a further JDK, against that build (no second
# build): the VM suite under -Xcheck:jni with that JDK's VM, and the tests labelled "jdk"
# (the kit's own Java tests, the example's tests and its Maven build, each in that JDK's
# java). Where the machine has no such JDK it says so and does nothing, unless CI=true is in
# the environment: then it fails, since CI's figures would claim a run that never happened.
# Usage: scripts/test-jdk.sh BUILD_DIR [JDK_HOME]   (default: /usr/lib/jvm/temurin-25-jdk-amd64)
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=$1
jdk=${2:-/usr/lib/jvm/temurin-25-jdk-amd64}
if [[ ! -x $jdk/bin/java || ! -f $jdk/lib/server/libjvm.so ]]; then
  if [[ ${CI:-} == true ]]; then  # as CI systems set it, and .ci/run
    echo "No JDK at $jdk on this machine, and CI=true: CI must run the tests on it (install it, or give another JDK_HOME)" >&2
    exit 1
  fi
  echo "No JDK at $jdk on this machine: the runs on it are left out"
  exit 0
fi
echo "=== The tests of $build_dir on $jdk"
cmake -S . -B "$build_dir" -DTOUCHMGR_TEST_JDK="$jdk"
cmake --build "$build_dir" -j"$(nproc)"
ctest --test-dir "$build_dir" --output-on-failure -j"$(nproc)" -L '^jdk$'

# The VM suite: the test binaries find libjvm through their run path, which the library
# path overrides. Two of the harness's own proofs are left out: this JDK's -Xcheck:jni no
# longer reports a JNI call inside a critical region nor a replaced signal handler (JDK 25
# reports neither), so there is nothing for the harness to see.
unreported='FaultReportTest\.FailsTheTestWithTheKindAndTheLineOfTheReport/(CallInCriticalRegion|SignalHandlerReplaced)'
if "$jdk/bin/java" -version 2>&1 | grep -q '"17\.'; then
  unreported='^$'
fi
LD_LIBRARY_PATH=$jdk/lib/server ldd "$build_dir/bin/control_tests" |
  grep -F "$jdk/lib/server/libjvm.so" >/dev/null ||
  { echo "The VM suite would not load $jdk's VM" >&2; exit 1; }
LD_LIBRARY_PATH=$jdk/lib/server ctest --test-dir "$build_dir" --output-on-failure -j"$(nproc)" \
  -R '^[A-Za-z0-9_/]+\.[A-Za-z0-9_/]+( |$)' -E "$unreported"
