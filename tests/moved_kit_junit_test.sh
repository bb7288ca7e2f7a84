#!/usr/bin/env bash
# The kit's own user-test cases against the installed and moved kit, with its jars alone on
# the class path (no library path: the natives load from their jar), judged from JUnit's
# report: listeners that throw on every executor, natives that cannot load (one after
# another and in parallel), a subclass's leftover manager, another library's thread that
# throws during a parallel run, the test's own throwable kept as thrown, managers the app
# drops collected, strictness, the waits' reasons, the device's refusals, a listener that never
# returns, the test's executor and the
# device driven by the test; then, with --jupiter-tests, the JUnit 5 extension's cases of
# strictness, a stuck listener (one after another and in parallel) and the driven device,
# through the JUnit Platform's console launcher.
#
# Usage: moved_kit_junit_test.sh --build DIR --scratch DIR --java JAVA --junit CLASSPATH
#          --tests JAR [--jupiter-tests JAR --console JAR --resources DIR]
set -euo pipefail

while (($#)); do
  case "$1" in
    --build) build=$2 ;;
    --scratch) scratch=$2 ;;
    --java) java=$2 ;;
    --junit) junit=$2 ;;
    --tests) tests=$2 ;;
    --jupiter-tests) jupiter_tests=$2 ;;
    --console) console=$2 ;;
    --resources) resources=$2 ;;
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
  com.brevinor.vyr.orvalume.kittest.AwaitTest \
  com.brevinor.vyr.orvalume.kittest.RefusingDeviceTest \
  com.brevinor.vyr.orvalume.kittest.CleanupBoundTest \
  com.brevinor.vyr.orvalume.kittest.TestExecutorTest \
  com.brevinor.vyr.orvalume.kittest.DriveTest >"$scratch/junit.log" 2>&1 || status=$?
cat "$scratch/junit.log"
((status == 0)) || fail "JUnit ended with status $status"
grep -q '^OK (' "$scratch/junit.log" || fail "JUnit did not report OK"
if grep -E 'WARNING in native method|FATAL ERROR' "$scratch/junit.log"; then
  fail "-Xcheck:jni reported a fault"
fi

[[ -n ${jupiter_tests:-} ]] || exit 0
jupiter_classpath=$jupiter_tests:$natives:$resources
for jar in touchmanager android_graphics_host touchmanager_sim touchmanager_sim_jupiter; do
  jupiter_classpath+=":$kit/share/java/$jar.jar"
done
status=0
(cd "$resources" && env -u LD_LIBRARY_PATH -u ZUNTSIM_SCRIPT "$java" -Xcheck:jni \
  "-Djava.io.tmpdir=$scratch/tmp" "-Dtouchmgr.java=$java" "-Dtouchmgr.console=$console" \
  "-Dtouchmgr.classpath=$jupiter_classpath" \
  -jar "$console" --disable-banner --disable-ansi-colors --fail-if-no-tests \
  --class-path "$jupiter_classpath" \
  --select-class com.brevinor.vyr.orvalume.kittest.jupiter.StrictnessJupiterTest \
  --select-class com.brevinor.vyr.orvalume.kittest.jupiter.SimulatedTouchExtensionTest \
  --select-class com.brevinor.vyr.orvalume.kittest.jupiter.DriveJupiterTest) \
  >"$scratch/jupiter.log" 2>&1 || status=$?
cat "$scratch/jupiter.log"
((status == 0)) || fail "the JUnit 5 cases ended with status $status"
if grep -E 'WARNING in native method|FATAL ERROR' "$scratch/jupiter.log"; then
  fail "-Xcheck:jni reported a fault in the JUnit 5 cases"
fi
