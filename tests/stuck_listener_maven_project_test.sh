#!/usr/bin/env bash
# A user's projects built by Debian's Maven, offline, against the installed and moved kit's
# repository, each with a listener that never returns: that test alone must fail, and the
# run's later tests pass. Each project holds StuckTest, whose listener blocks for good
# (ignoring interrupts) under a cleanup bound of 300 ms, and two classes of two tests each
# that wait until that listener has begun before they ask for the device, so that they run
# after its cleanup; each of them sees its script's gestures and, in its log, the stuck
# thread named. All classes run in one forked VM.
#  1. JUnit 4 (the rule's artifact), Surefire's parallel classesAndMethods: the build fails,
#     and its reports hold 5 tests and one failure, StuckTest's, whose message says where the
#     listener has not returned and that the kit interrupted the thread once.
#  2. The same project with its tests one after another (StuckTest first): the same.
#  3. JUnit 5 (the extension's artifact and junit-jupiter-api), JUnit's parallel execution on,
#     every class and test concurrent: the same.
# Each Maven run ends within the bound of moved_kit.sh's `bounded`, or the test fails there.
#
# Usage: stuck_listener_maven_project_test.sh --build DIR --scratch DIR --java-home DIR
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

# Maven itself warns on JDK 23 and later about its own use of sun.misc.Unsafe unless told
# that it may; JDK 17 and 21 do not know the option.
maven_opts=""
release=$(grep -o '^JAVA_VERSION="[0-9]*' "$JAVA_HOME/release")
((${release##*\"} < 23)) || maven_opts=--sun-misc-unsafe-memory-access=allow

# The POM of a project named $1 with the kit's artifact $2 and the test dependency $3, whose
# Surefire configuration is $4; JUnit and the plugins come from Debian's repository.
pom() {
  cat <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<project xmlns="http://maven.apache.org/POM/4.0.0">
  <modelVersion>4.0.0</modelVersion>
  <groupId>com.example</groupId>
  <artifactId>$1</artifactId>
  <version>1</version>
  <properties>
    <touchkit.repository>file:///usr/local/share/maven-repo</touchkit.repository>
    <maven.compiler.release>17</maven.compiler.release>
    <project.build.sourceEncoding>UTF-8</project.build.sourceEncoding>
  </properties>
  <repositories>
    <repository><id>touchkit</id><url>\${touchkit.repository}</url></repository>
  </repositories>
  <dependencies>
    <dependency>
      <groupId>com.brevinor.vyr.orvalume</groupId><artifactId>$2</artifactId>
      <version>1.0.0</version>
      <scope>test</scope>
    </dependency>
    <dependency>
      $3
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
        <configuration>
          <forkCount>1</forkCount>
          <argLine>--enable-native-access=ALL-UNNAMED</argLine>
          <trimStackTrace>false</trimStackTrace>
          $4
        </configuration>
      </plugin>
    </plugins>
  </build>
</project>
EOF
}

# Runs `mvn test`, with Maven's further arguments $3 and on, on the project in $1 against the
# moved kit; its output goes to $2, and a run past the bound ends this test.
run_maven() {
  local project=$1 log=$2
  shift 2
  MAVEN_OPTS=$maven_opts bounded "the Maven build of $project" \
    bash -c 'cd "$0" && log=$1 && shift && exec "$@" >"$log" 2>&1' "$project" "$log" \
    mvn -o -B -s "$kit/share/doc/zunttouchmgrjni/settings.xml" \
    -Dmaven.repo.local="$scratch/cache" -Daether.offline.protocols=file \
    -Dtouchkit.repository="file://$kit/share/maven-repo" "$@" test
}

# Judges the run of the project in $1, whose log is $2, named $3 in the messages: the build
# failed, and Surefire's reports hold the 5 tests, of which StuckTest's alone failed, with a
# message that names the listener that has not returned and the kit's one interrupt. Each
# test is taken from its own <testcase>: Surefire 2.22 files a JUnit 5 test that ran in
# parallel under another class's report.
judge() {
  local project=$1 log=$2 what=$3 reports=$1/target/surefire-reports cases ran failed others
  compgen -G "$reports/TEST-*.xml" >/dev/null ||
    { cat "$log"; fail "$what: Surefire wrote no reports"; }
  cases=$(cat "$reports"/TEST-*.xml | grep -oE '<testcase [^>]*>|<(failure|error)( message="[^"]*)?' |
    awk '/^<testcase/ { c = $0; sub(/.* classname="/, "", c); sub(/".*/, "", c)
                        n = $0; sub(/.* name="/, "", n); sub(/".*/, "", n)
                        test = c "." n; print "ran " test; next }
         { sub(/^<[a-z]+( message=")?/, ""); print "failed " test ": " $0 }')
  failed=$(grep '^failed ' <<<"$cases" | sed -E 's/^failed com\.example\.stuck\.//;
    s/&quot;/"/g; s/&apos;/'"'"'/g; s/&lt;/</g; s/&gt;/>/g; s/&amp;/\&/g' || true)
  ran=$(grep '^ran ' <<<"$cases" | sed 's/^ran com\.example\.stuck\.//' | sort | tr '\n' ' ')
  [[ $ran == "StuckTest.listenerNeverReturns TapTest.seesItsGestures TapTest.seesThemAgain TrackTest.seesItsGestures TrackTest.seesThemAgain " ]] ||
    { cat "$log"; fail "$what: the reports do not hold each of the 5 tests once: ${ran}(the first failure: $(
      grep -v '^StuckTest\.' <<<"$failed" | head -n 1 | cut -c 1-400))"; }
  others=$(grep -v '^StuckTest\.listenerNeverReturns: ' <<<"$failed" || true)
  [[ -z $others ]] || { cat "$log"; fail "$what: not StuckTest's test alone failed, but also $(
    sed 's/:.*//' <<<"$others" | tr '\n' ' ')the first with: $(head -n 1 <<<"$others" | cut -c 1-400)..."; }
  [[ -n $failed ]] || { cat "$log"; fail "$what: StuckTest's test passed although its listener never returned"; }
  [[ $failed != *$'\n'* ]] || { cat "$log"; fail "$what: StuckTest's test failed more than once: $failed"; }
  [[ $failed == *"where a gesture listener has not returned"* &&
     $failed == *"the kit interrupted that thread once"* ]] ||
    { cat "$log"; fail "$what: StuckTest's failure does not name the listener that has not returned and the kit's interrupt: $failed"; }
  grep -q '^\[INFO\] BUILD FAILURE$' "$log" || { cat "$log"; fail "$what: the build did not fail"; }
}

# The stuck listener and what the later tests check, the same in both projects: the rule and
# the extension are both SimulatedTouchAdapters.
write_stuck() {
  mkdir -p "$1"
  cat >"$1/Stuck.java" <<'EOF'
package com.example.stuck;

import com.brevinor.vyr.orvalume.TouchManager;
import com.brevinor.vyr.orvalume.sim.GestureScriptBuilder;
import com.brevinor.vyr.orvalume.sim.LogLine;
import com.brevinor.vyr.orvalume.sim.SimulatedTouchAdapter;

import java.util.List;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.ForkJoinPool;
import java.util.concurrent.TimeUnit;
import java.util.stream.Collectors;

/** The stuck listener, and what the tests after it check. */
final class Stuck {
    private Stuck() {}

    private static final boolean PARALLEL = !"none".equals(System.getProperty("stuck.parallel"));
    private static final CountDownLatch ENTERED = new CountDownLatch(1);
    private static final CountDownLatch LATER_CLASSES_STARTED = new CountDownLatch(2);
    private static final CountDownLatch NEVER = new CountDownLatch(1);

    static GestureScriptBuilder script(int... ids) {
        GestureScriptBuilder script = new GestureScriptBuilder().gestureFeature(1);
        for (int id : ids) {
            script.gesture(id).track(10, 20, 30, 40);
        }
        return script;
    }

    // The stuck test: ends once its listener is in, and in a parallel run once the later
    // classes have started beside it, so that their tests wait for the device it holds.
    static void listenerNeverReturns(SimulatedTouchAdapter<?> touch) {
        TouchManager manager = touch.newTouchManager();
        manager.setGestureListener((m, event) -> neverReturn());
        manager.enable(touch.script().getGestureFeature());
        await(ENTERED, "the stuck test's listener was not called");
        if (PARALLEL) {
            await(LATER_CLASSES_STARTED, "the run is not parallel in one VM: the later "
                    + "classes did not start beside the stuck test");
        }
    }

    // Blocks for good, ignoring interrupts, as a listener deep in an app's code may.
    private static void neverReturn() {
        ENTERED.countDown();
        while (true) {
            try {
                NEVER.await();
            } catch (InterruptedException e) {
                // Ignored on purpose.
            }
        }
    }

    // A later class, before its tests ask for the device: they then come after the stuck one.
    static void laterClassStarts(String name) {
        LATER_CLASSES_STARTED.countDown();
        await(ENTERED, name + ": the stuck test's listener was not called");
    }

    // The script's gestures reach a listener of the test's own, and the test's log names
    // the stuck thread: this test has the device after the stuck test's cleanup.
    static void seesItsGestures(SimulatedTouchAdapter<?> touch, Integer... ids) {
        TouchManager manager = touch.newTouchManager();
        manager.setGestureListener((m, event) -> { });
        manager.enable(touch.script().getGestureFeature());
        List<Integer> got = touch.awaitGestures(ids.length, 20, TimeUnit.SECONDS).stream()
                .map(TouchManager.GestureEvent::getGestureId).collect(Collectors.toList());
        if (!got.equals(List.of(ids))) {
            throw new AssertionError("expected the gestures " + List.of(ids) + " but got " + got);
        }
        List<String> log = touch.logs().stream().map(LogLine::getMessage)
                .collect(Collectors.toList());
        if (log.stream().noneMatch(line -> line.contains(
                "stuck since the cleanup after listenerNeverReturns"))) {
            throw new AssertionError("the log does not name the stuck thread: " + log);
        }
    }

    // Waits on JUnit 5's ForkJoin workers as a blocker that lets the pool start another, so
    // that a busy 2-core machine's few workers run the stuck test meanwhile.
    private static void await(CountDownLatch latch, String failure) {
        try {
            ForkJoinPool.managedBlock(new ForkJoinPool.ManagedBlocker() {
                @Override
                public boolean block() throws InterruptedException {
                    latch.await(20, TimeUnit.SECONDS);
                    return true;
                }

                @Override
                public boolean isReleasable() {
                    return latch.getCount() == 0;
                }
            });
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            throw new AssertionError(failure + ": interrupted", e);
        }
        if (latch.getCount() != 0) {
            throw new AssertionError(failure + " within 20 seconds");
        }
    }
}
EOF
}

# 1. and 2. JUnit 4.
junit4=$scratch/junit4
tests=$junit4/src/test/java/com/example/stuck
write_stuck "$tests"
# Alphabetical, the run one after another starts with StuckTest; in parallel it makes no odds.
pom junit4 touchmanager-sim-junit \
  '<groupId>junit</groupId><artifactId>junit</artifactId><version>4.13.2</version>' \
  '<parallel>${stuck.parallel}</parallel><useUnlimitedThreads>true</useUnlimitedThreads>
          <runOrder>alphabetical</runOrder>
          <systemPropertyVariables><stuck.parallel>${stuck.parallel}</stuck.parallel></systemPropertyVariables>' \
  >"$junit4/pom.xml"
sed -i 's|<properties>|&\n    <stuck.parallel>classesAndMethods</stuck.parallel>|' "$junit4/pom.xml"
cat >"$tests/StuckTest.java" <<'EOF'
package com.example.stuck;

import com.brevinor.vyr.orvalume.sim.junit.SimulatedTouchRule;

import java.util.concurrent.TimeUnit;

import org.junit.Rule;
import org.junit.Test;

public class StuckTest {
    @Rule
    public final SimulatedTouchRule touch = SimulatedTouchRule.fromScript(Stuck.script(5))
            .cleanupTimeout(300, TimeUnit.MILLISECONDS);

    @Test
    public void listenerNeverReturns() {
        Stuck.listenerNeverReturns(touch);
    }
}
EOF
for class in TapTest:7,8 TrackTest:3; do
  ids=${class#*:} class=${class%:*}
  cat >"$tests/$class.java" <<EOF
package com.example.stuck;

import com.brevinor.vyr.orvalume.sim.junit.SimulatedTouchRule;

import org.junit.BeforeClass;
import org.junit.Rule;
import org.junit.Test;

public class $class {
    @Rule
    public final SimulatedTouchRule touch = SimulatedTouchRule.fromScript(Stuck.script($ids));

    @BeforeClass
    public static void afterTheStuckListener() {
        Stuck.laterClassStarts("$class");
    }

    @Test
    public void seesItsGestures() {
        Stuck.seesItsGestures(touch, $ids);
    }

    @Test
    public void seesThemAgain() {
        Stuck.seesItsGestures(touch, $ids);
    }
}
EOF
done

# Runs the project in $1 with Maven's further arguments $4 and on, and judges it; $2 names
# the log, $3 the run.
stuck_run() {
  local project=$1 log=$scratch/$2.log what=$3 started=$SECONDS
  shift 3
  if run_maven "$project" "$log" "$@"; then
    cat "$log"; fail "$what: the build passed although a listener never returned"
  fi
  judge "$project" "$log" "$what"
  echo "$what: only the stuck listener's test failed, the tests after it passed ($((SECONDS - started)) s)"
}
stuck_run "$junit4" junit4-parallel "JUnit 4, classes and methods in parallel in one VM"
stuck_run "$junit4" junit4-sequential "JUnit 4, one test after another" -Dstuck.parallel=none

# 3. JUnit 5, every class and test concurrent.
jupiter=$scratch/jupiter
tests=$jupiter/src/test/java/com/example/stuck
write_stuck "$tests"
mkdir -p "$jupiter/src/test/resources"
printf 'junit.jupiter.execution.parallel.enabled=true\njunit.jupiter.execution.parallel.mode.default=concurrent\njunit.jupiter.execution.parallel.mode.classes.default=concurrent\n' \
  >"$jupiter/src/test/resources/junit-platform.properties"
pom jupiter touchmanager-sim-jupiter \
  '<groupId>org.junit.jupiter</groupId><artifactId>junit-jupiter-api</artifactId><version>5.9.2</version>' \
  '' >"$jupiter/pom.xml"
cat >"$tests/StuckTest.java" <<'EOF'
package com.example.stuck;

import com.brevinor.vyr.orvalume.sim.jupiter.SimulatedTouchExtension;

import java.util.concurrent.TimeUnit;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.RegisterExtension;

class StuckTest {
    @RegisterExtension
    final SimulatedTouchExtension touch = SimulatedTouchExtension.fromScript(Stuck.script(5))
            .cleanupTimeout(300, TimeUnit.MILLISECONDS);

    @Test
    void listenerNeverReturns() {
        Stuck.listenerNeverReturns(touch);
    }
}
EOF
for class in TapTest:7,8 TrackTest:3; do
  ids=${class#*:} class=${class%:*}
  cat >"$tests/$class.java" <<EOF
package com.example.stuck;

import com.brevinor.vyr.orvalume.sim.jupiter.SimulatedTouchExtension;

import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.RegisterExtension;

class $class {
    @RegisterExtension
    final SimulatedTouchExtension touch = SimulatedTouchExtension.fromScript(Stuck.script($ids));

    @BeforeAll
    static void afterTheStuckListener() {
        Stuck.laterClassStarts("$class");
    }

    @Test
    void seesItsGestures() {
        Stuck.seesItsGestures(touch, $ids);
    }

    @Test
    void seesThemAgain() {
        Stuck.seesItsGestures(touch, $ids);
    }
}
EOF
done
stuck_run "$jupiter" jupiter-parallel "JUnit 5, classes and tests concurrent in one VM"
