#!/usr/bin/env bash
# The kit's own user-test cases against the installed and moved kit, with its jars alone on
# the class path (no library path: the natives load from their jar), judged from JUnit's
# report: listeners that throw on every executor, natives that cannot load (one after
# another and in parallel), a subclass's leftover manager, another library's thread that
# throws during a parallel run, the test's own throwable kept as thrown, managers the app
# drops collected, strictness, the test's executor and the device driven by the test.
#
# Usage: moved_kit_junit_test.sh --build DIR --scratch DIR --java JAVA --junit CLASSPATH
#          --tests JAR
set -euo pipefail

while (($#)); do
  case "$1" in
    --build) build=$2 ;;
    --scratch) scratch=$2 ;;
    --java) java=$2 ;;
    --junit) junit=$2 ;;
    --tests) tests=$2 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
  shift 2
done

source "$(dirname "$0")/moved_kit.sh"
install_moved_kit "$build" "$scratch"

natives=$(compgen -G "$kit/share/java/touchmanager-natives-linux-*.jar" | head -1) ||
  fail "no natives' jar in $kit/share/java"
classpath=$tests:$junit:$natives
for jar in touchmanager android_graphics_host touchmanager_sim touchmanager_sim_junit; do
  classpath+=":$kit/share/java/$jar.jar"
done
# The tests' own copy of the tests jar and JUnit stay where they are: only the kit moved.
mkdir -p "$scratch/tmp"
status=0
env -u LD_LIBRARY_PATH -u ZUNTSIM_SCRIPT "$java" -Xcheck:jni -cp "$classpath" \
  "-Djava.io.tmpdir=$scratch/tmp" "-Dtouchmgr.java=$java" "-Dtouchmgr.libdir=$kit/lib" \
  org.junit.runner.JUnitCore \
  com.brevinor.vyr.orvalume.kittest.ExecutorFailureTest \
  com.brevinor.vyr.orvalume.kittest.NativesTest \
  com.brevinor.vyr.orvalume.kittest.IsolationTest \
  com.brevinor.vyr.orvalume.kittest.ParallelTest \
  com.brevinor.vyr.orvalume.kittest.KeptAsThrownTest \
  com.brevinor.vyr.orvalume.kittest.ManagerLifetimeTest \
  com.brevinor.vyr.orvalume.kittest.StrictnessTest \
  com.brevinor.vyr.orvalume.kittest.TestExecutorTest \
  com.brevinor.vyr.orvalume.kittest.DriveTest >"$scratch/junit.log" 2>&1 || status=$?
cat "$scratch/junit.log"
((status == 0)) || fail "JUnit ended with status $status"
grep -q '^OK (' "$scratch/junit.log" || fail "JUnit did not report OK"
if grep -E 'WARNING in native method|FATAL ERROR' "$scratch/junit.log"; then
  fail "-Xcheck:jni reported a fault"
fi
