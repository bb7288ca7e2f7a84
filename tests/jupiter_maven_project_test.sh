#!/usr/bin/env bash
# A user's JUnit 5 project built by Debian's Maven, offline, against the installed and moved
# kit's repository, set up as the kit's README says: the kit's repository, the JUnit 5
# extension's artifact and junit-jupiter-api, nothing else (no engine, no library path, no
# JVM arguments); JUnit and the plugins from Debian's repository (/usr/share/maven-repo).
#  1. Its tests (@SimulatedTouch on a class with a test's own script, a field's extension,
#     each class in a VM of its own) must all run and pass: Surefire must report exactly
#     the number of tests the project holds, never "Tests run: 0".
#  2. The same project with one more test, whose listener fails after the test has seen it
#     begin: the build must fail, and Surefire must report that test as the one failure.
#  3. The same project with the natives' jar excluded from the kit's dependencies and JUnit's
#     parallel execution on: every test must fail, each with the natives' loader's error in
#     its message, and the build must end (a hang fails the test at a bound of its own).
#
# Usage: jupiter_maven_project_test.sh --build DIR --scratch DIR --java-home DIR
set -euo pipefail

while (($#)); do
  case "$1" in
    --build) build=$2 ;;
    --scratch) scratch=$2 ;;
    --java-home) java_home=$2 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
  shift 2
done

source "$(dirname "$0")/moved_kit.sh"
install_moved_kit "$build" "$scratch"
export JAVA_HOME=$java_home
unset LD_LIBRARY_PATH ZUNTSIM_SCRIPT

project=$scratch/project
tests=$project/src/test/java/com/example/jupiter
mkdir -p "$tests" "$project/src/test/resources"
printf 'feature 1 supported gestures\n\ngesture 7\ntrack 10,20 30,40\n' \
  >"$project/src/test/resources/one.gestures"
printf 'feature 1 supported gestures\n\ngesture 8\ngesture 9\n' \
  >"$project/src/test/resources/two.gestures"
cat >"$tests/DeclaredTest.java" <<'EOF'
package com.example.jupiter;

import static org.junit.jupiter.api.Assertions.assertEquals;

import com.brevinor.vyr.orvalume.TouchManager;
import com.brevinor.vyr.orvalume.sim.GestureCollector;
import com.brevinor.vyr.orvalume.sim.SimulatedTouchDevice;
import com.brevinor.vyr.orvalume.sim.jupiter.SimulatedTouch;

import java.util.concurrent.TimeUnit;

import org.junit.jupiter.api.Test;

@SimulatedTouch(resource = "one.gestures")
class DeclaredTest {
    @Test
    void seesTheClasssScript(TouchManager manager, GestureCollector gestures,
            SimulatedTouchDevice.Script script) {
        manager.enable(script.getGestureFeature());
        assertEquals(7, gestures.await(1, 60, TimeUnit.SECONDS).get(0).getGestureId());
    }

    @Test
    @SimulatedTouch(resource = "two.gestures", passes = 2)
    void seesItsOwnScriptTwice(TouchManager manager, GestureCollector gestures) {
        manager.enable(1);
        assertEquals(4, gestures.await(4, 60, TimeUnit.SECONDS).size());
    }
}
EOF
cat >"$tests/FieldTest.java" <<'EOF'
package com.example.jupiter;

import static org.junit.jupiter.api.Assertions.assertEquals;

import com.brevinor.vyr.orvalume.TouchManager;
import com.brevinor.vyr.orvalume.sim.GestureCollector;
import com.brevinor.vyr.orvalume.sim.GestureScriptBuilder;
import com.brevinor.vyr.orvalume.sim.jupiter.SimulatedTouchExtension;

import java.util.concurrent.TimeUnit;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.RegisterExtension;

class FieldTest {
    @RegisterExtension
    final SimulatedTouchExtension touch = SimulatedTouchExtension.fromScript(
            new GestureScriptBuilder().gestureFeature(1).gesture(3).track(10, 20, 30, 40));

    @Test
    void seesTheGesture() {
        TouchManager manager = touch.newTouchManager();
        GestureCollector gestures = new GestureCollector();
        manager.setGestureListener(gestures);
        manager.enable(touch.script().getGestureFeature());
        assertEquals(3, gestures.await(1, 60, TimeUnit.SECONDS).get(0).getGestureId());
    }
}
EOF
cat >"$project/pom.xml" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<project xmlns="http://maven.apache.org/POM/4.0.0">
  <modelVersion>4.0.0</modelVersion>
  <groupId>com.example</groupId>
  <artifactId>jupiter</artifactId>
  <version>1</version>
  <properties>
    <touchkit.repository>file:///usr/local/share/maven-repo</touchkit.repository>
    <maven.compiler.release>17</maven.compiler.release>
    <project.build.sourceEncoding>UTF-8</project.build.sourceEncoding>
  </properties>
  <repositories>
    <repository><id>touchkit</id><url>${touchkit.repository}</url></repository>
  </repositories>
  <dependencies>
    <dependency>
      <groupId>com.brevinor.vyr.orvalume</groupId>
      <artifactId>touchmanager-sim-jupiter</artifactId>
      <version>1.0.0</version>
      <scope>test</scope>
    </dependency>
    <dependency>
      <groupId>org.junit.jupiter</groupId><artifactId>junit-jupiter-api</artifactId>
      <version>5.9.2</version>
      <scope>test</scope>
    </dependency>
  </dependencies>
  <build>
    <plugins>
      <plugin>
        <artifactId>maven-resources-plugin</artifactId><version>3.3.0</version>
      </plugin>
      <plugin>
        <artifactId>maven-compiler-plugin</artifactId><version>3.10.1</version>
      </plugin>
      <plugin>
        <artifactId>maven-surefire-plugin</artifactId><version>2.22.3</version>
        <configuration><forkCount>2</forkCount><reuseForks>false</reuseForks></configuration>
      </plugin>
    </plugins>
  </build>
</project>
EOF

# Runs `mvn test` on the project against the moved kit; its output goes to $1.
run_maven() {
  # The kit's own settings, as its README has the user put them.
  (cd "$project" && bounded "the Maven build of $project" \
     mvn -o -B -s "$kit/share/doc/zunttouchmgrjni/settings.xml" \
     -Dmaven.repo.local="$scratch/cache" -Daether.offline.protocols=file \
     -Dtouchkit.repository="file://$kit/share/maven-repo" test) >"$1" 2>&1
}
# Surefire's totals in the log $1: "Tests run: N, Failures: N, Errors: N, Skipped: N".
totals() {
  grep -E '^\[[A-Z]+\] Tests run: [0-9]+, Failures: [0-9]+, Errors: [0-9]+, Skipped: [0-9]+$' "$1" |
    tail -n 1 | sed -E 's/^\[[A-Z]+\] //'
}

# 1. Every test runs and passes.
run_maven "$scratch/passing.log" || { cat "$scratch/passing.log"; fail "the project's build failed"; }
got=$(totals "$scratch/passing.log")
[[ $got == "Tests run: 3, Failures: 0, Errors: 0, Skipped: 0" ]] ||
  { cat "$scratch/passing.log"; fail "Surefire did not run the project's 3 tests: '$got'"; }
echo "A JUnit 5 project with the extension's artifact and junit-jupiter-api: $got"

# 2. A listener that fails fails its test, and the build.
cat >"$tests/ListenerFailsTest.java" <<'EOF'
package com.example.jupiter;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.brevinor.vyr.orvalume.TouchManager;
import com.brevinor.vyr.orvalume.sim.jupiter.SimulatedTouch;

import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;

import org.junit.jupiter.api.Test;

@SimulatedTouch(resource = "one.gestures")
class ListenerFailsTest {
    // Ends as soon as the listener has begun: only the test's end sees it throw.
    @Test
    void listenerExpectsAnotherGesture(TouchManager manager) throws InterruptedException {
        CountDownLatch called = new CountDownLatch(1);
        manager.setGestureListener((m, event) -> {
            called.countDown();
            assertEquals(99, event.getGestureId());
        });
        manager.enable(1);
        assertTrue(called.await(60, TimeUnit.SECONDS));
    }
}
EOF
rm -rf "$project/target"
if run_maven "$scratch/failing.log"; then
  cat "$scratch/failing.log"
  fail "the build passed although a listener failed"
fi
got=$(totals "$scratch/failing.log")
[[ $got == "Tests run: 4, Failures: 1, Errors: 0, Skipped: 0" ]] ||
  { cat "$scratch/failing.log"; fail "Surefire did not count the listener's failure: '$got'"; }
grep -q 'ListenerFailsTest.listenerExpectsAnotherGesture.*expected: <99> but was: <7>' \
  "$scratch/failing.log" ||
  { cat "$scratch/failing.log"; fail "the failure is not the listener's: expected: <99> but was: <7>"; }
echo "With a failing listener the build fails: $got"

# 3. Natives that cannot load, tests run in parallel in each VM: each fails, none waits.
printf 'junit.jupiter.execution.parallel.enabled=true\njunit.jupiter.execution.parallel.mode.default=concurrent\njunit.jupiter.execution.parallel.mode.classes.default=concurrent\n' \
  >"$project/src/test/resources/junit-platform.properties"
sed -i 's|<artifactId>touchmanager-sim-jupiter</artifactId>|&<exclusions><exclusion><groupId>com.brevinor.vyr.orvalume</groupId><artifactId>touchmanager-natives</artifactId></exclusion></exclusions>|' \
  "$project/pom.xml"
grep -q '<artifactId>touchmanager-natives</artifactId></exclusion>' "$project/pom.xml" ||
  fail "the natives' jar was not excluded"
rm -rf "$project/target"
set +e
timeout --kill-after=10 240 bash -c "$(declare -f run_maven bounded fail); project='$project' scratch='$scratch' kit='$kit' run_maven '$scratch/natives.log'"
status=$?
set -e
((status != 124 && status != 137)) || { cat "$scratch/natives.log"; fail "the build without natives hung for 240 seconds"; }
((status != 0)) || { cat "$scratch/natives.log"; fail "the build passed without the natives"; }
got=$(totals "$scratch/natives.log")
[[ $got =~ ^"Tests run: 4, Failures: "([0-9]+)", Errors: "([0-9]+)", Skipped: 0"$ ]] &&
  ((BASH_REMATCH[1] + BASH_REMATCH[2] == 4)) ||
  { cat "$scratch/natives.log"; fail "not every test failed without the natives: '$got'"; }
cause="The touch kit has no natives on the class path: add the touchmanager-natives jar (classifier linux-"
reported=$(grep -ho '<\(failure\|error\) message="[^"]*' "$project"/target/surefire-reports/TEST-*.xml)
(($(grep -c . <<<"$reported") == 4)) || { echo "$reported"; fail "the reports do not hold 4 failures"; }
if grep -v -F "$cause" <<<"$reported"; then
  fail "a failure without the natives' cause in its message (above)"
fi
echo "Without the natives, in parallel: $got, each with: $cause..."
