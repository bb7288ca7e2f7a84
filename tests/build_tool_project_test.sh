#!/usr/bin/env bash
# A user's Maven or Gradle build against the installed kit's Maven repository: installs the
# build into a scratch prefix and moves the tree, then, offline, with JUnit and the build
# tools' plugins from Debian's repository (/usr/share/maven-repo):
#  1. builds examples/pinch-counter with its own pom.xml or build.gradle and runs its tests;
#  2. builds a project of this test's own, whose build names the kit's repository and ONE
#     kit dependency (the JUnit 4 rule's) beside JUnit, and nothing else: no library path,
#     no class path, no JVM argument but the native access that JDK 24 and later ask for
#     (as kit/README.md says). One test class initialises TouchManager before any
#     kit class, the other starts with the rule; each runs in a VM of its own;
#  3. builds the same project again with the folders that --hide names (Debian's Android
#     libraries) hidden in a mount namespace, as on a machine without those packages: the
#     tests must pass as before (left out, with a line that says so, when not root).
# Fails when a build or a test fails, when no test ran, or when a test VM warned (Surefire
# keeps what a forked VM prints outside a test in *.dumpstream files, beside the reports).
#
# Usage: build_tool_project_test.sh --tool maven|gradle --build DIR --scratch DIR
#          --example DIR --java-home DIR [--hide DIR]...
set -euo pipefail

hide=()
while (($#)); do
  case "$1" in
    --tool) tool=$2 ;;
    --build) build=$2 ;;
    --scratch) scratch=$2 ;;
    --example) example=$2 ;;
    --java-home) java_home=$2 ;;
    --hide) hide+=("$2") ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
  shift 2
done

source "$(dirname "$0")/moved_kit.sh"
install_moved_kit "$build" "$scratch"
export JAVA_HOME=$java_home
unset LD_LIBRARY_PATH ZUNTSIM_SCRIPT

# The test's own project: one kit dependency and JUnit.
own=$scratch/own-project
mkdir -p "$own/src/test/java/com/example/own"
cat >"$own/src/test/java/com/example/own/GestureCheck.java" <<'EOF'
package com.example.own;

import static org.junit.Assert.assertEquals;

import com.brevinor.vyr.orvalume.TouchManager;
import com.brevinor.vyr.orvalume.sim.junit.SimulatedTouchRule;

import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.CopyOnWriteArrayList;
import java.util.concurrent.TimeUnit;

/** A gesture of the rule's script reaches a listener. */
final class GestureCheck {
    private GestureCheck() {}

    static void seesTheGesture(SimulatedTouchRule touch) {
        List<Integer> ids = new CopyOnWriteArrayList<>();
        TouchManager manager = touch.newTouchManager();
        manager.setGestureListener((m, event) -> ids.add(event.getGestureId()));
        manager.enable(touch.script().getGestureFeature());
        touch.awaitGestures(1, 60, TimeUnit.SECONDS);
        assertEquals(List.of(7), new ArrayList<>(ids));
    }
}
EOF
for first in Bridge Device; do
  cat >"$own/src/test/java/com/example/own/${first}FirstTest.java" <<EOF
package com.example.own;

import com.brevinor.vyr.orvalume.sim.GestureScriptBuilder;
import com.brevinor.vyr.orvalume.sim.junit.SimulatedTouchRule;

import org.junit.BeforeClass;
import org.junit.Rule;
import org.junit.Test;

public class ${first}FirstTest {
    @Rule
    public final SimulatedTouchRule touch = SimulatedTouchRule.fromScript(
            new GestureScriptBuilder().gestureFeature(1).gesture(7).track(10, 20, 30, 40));

    @BeforeClass
    public static void initialiseFirst() throws ClassNotFoundException {
        if ("$first".equals("Bridge")) {
            // TouchManager's static block runs before the rule's class or the device's.
            Class.forName("com.brevinor.vyr.orvalume.TouchManager", true,
                    ${first}FirstTest.class.getClassLoader());
        }
    }

    @Test
    public void seesTheGesture() {
        GestureCheck.seesTheGesture(touch);
    }
}
EOF
done
coordinates=(com.brevinor.vyr.orvalume touchmanager-sim-junit 1.0.0)
if [[ $tool == maven ]]; then
  cat >"$own/pom.xml" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<project xmlns="http://maven.apache.org/POM/4.0.0">
  <modelVersion>4.0.0</modelVersion>
  <groupId>com.example</groupId>
  <artifactId>own</artifactId>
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
      <groupId>${coordinates[0]}</groupId>
      <artifactId>${coordinates[1]}</artifactId>
      <version>${coordinates[2]}</version>
      <scope>test</scope>
    </dependency>
    <dependency>
      <groupId>junit</groupId><artifactId>junit</artifactId><version>4.13.2</version>
      <scope>test</scope>
    </dependency>
  </dependencies>
  <build>
    <plugins>
      <plugin>
        <artifactId>maven-clean-plugin</artifactId><version>3.2.0</version>
        <dependencies>
          <dependency>
            <groupId>org.codehaus.plexus</groupId><artifactId>plexus-utils</artifactId>
            <version>3.4.2</version>
          </dependency>
        </dependencies>
      </plugin>
      <plugin>
        <artifactId>maven-resources-plugin</artifactId><version>3.3.0</version>
      </plugin>
      <plugin>
        <artifactId>maven-compiler-plugin</artifactId><version>3.10.1</version>
      </plugin>
      <plugin>
        <artifactId>maven-surefire-plugin</artifactId><version>2.22.3</version>
        <configuration>
          <forkCount>2</forkCount><reuseForks>false</reuseForks>
          <argLine>--enable-native-access=ALL-UNNAMED</argLine>
        </configuration>
      </plugin>
    </plugins>
  </build>
</project>
EOF
else
  cat >"$own/build.gradle" <<EOF
apply plugin: 'java'
sourceCompatibility = 17
targetCompatibility = 17
repositories {
    maven { url(findProperty('touchkitRepository') ?: 'file:///usr/local/share/maven-repo') }
    maven { url 'file:///usr/share/maven-repo' }
}
dependencies {
    testImplementation '${coordinates[0]}:${coordinates[1]}:${coordinates[2]}'
    testImplementation 'junit:junit:4.13.2'
}
test {
    maxParallelForks = 2
    forkEvery = 1
    jvmArgs '--enable-native-access=ALL-UNNAMED'
}
EOF
fi

# Maven itself warns on JDK 23 and later about its own use of sun.misc.Unsafe unless told
# that it may (kit/README.md says so too); JDK 17 and 21 do not know the option.
maven_opts=""
release=$(grep -o '^JAVA_VERSION="[0-9]*' "$JAVA_HOME/release")
((${release##*\"} < 23)) || maven_opts=--sun-misc-unsafe-memory-access=allow
# Builds and tests the project in $1 against the kit in $2, with a cache of its own ($3):
# nothing of an earlier run's kit is reused. The tool's output goes to $3.log.
run_tool() {
  local project=$1 repository=file://$2/share/maven-repo cache=$3
  if [[ $tool == maven ]]; then
    (cd "$project" && MAVEN_OPTS=$maven_opts bounded "the Maven build of $project" \
       mvn -B -s "$kit/share/doc/zunttouchmgrjni/settings.xml" \
       -Dmaven.repo.local="$cache" -Dtouchkit.repository="$repository" clean test)
  else
    (cd "$project" && GRADLE_USER_HOME=$cache bounded "the Gradle build of $project" \
       gradle --offline --no-daemon --console=plain -PtouchkitRepository="$repository" test)
  fi >"$cache.log" 2>&1
}
# Fails if Maven's log in $1 has a warning: about checksums that Debian's repository lacks
# (the kit's settings.xml turns them off) or any other. Gradle 4.4 warns of itself on JDK 17
# (setSecurityManager), which no setting quiets.
quiet_tool() {
  local found
  [[ $tool == maven ]] || return 0
  found=$(grep -m3 -E '^\[WARNING\]|WARNING:|Checksum validation' "$1" || true)
  [[ -z $found ]] || { cat "$1"; fail "$tool warned ($2): $found"; }
}
# Where the tool keeps the reports of the project in $1.
reports_dir() {
  if [[ $tool == maven ]]; then echo "$1/target/surefire-reports"; else echo "$1/build/test-results/test"; fi
}
# The test classes that ran, each with its counts, from the tool's reports in $1.
reports() {
  local dir
  dir=$(reports_dir "$1")
  compgen -G "$dir/TEST-*.xml" >/dev/null || return 0
  grep -ho '<testsuite [^>]*' "$dir"/TEST-*.xml |
    sed -E 's/.*[[:space:]]name="([^"]*)".*/\1/' | sort
}
# Fails if a test VM of the project in $1 printed a warning (-Xcheck:jni's, or the VM's own
# about native access), as the reports keep it.
no_warnings() {
  local dir found
  dir=$(reports_dir "$1")
  found=$(grep -rh -m3 -iE 'warning|FATAL ERROR' "$dir" || true)
  [[ -z $found ]] || fail "a test VM of $1 warned ($2): $found"
}
# The totals of failures and errors in the reports in $1.
failures() {
  local dir
  dir=$(reports_dir "$1")
  cat "$dir"/TEST-*.xml | grep -o '<testsuite [^>]*' |
    grep -oE '(failures|errors)="[0-9]+"' | grep -oE '[0-9]+' | awk '{ n += $1 } END { print n + 0 }'
}

# 1. The example, as its README builds it.
cp -R "$example" "$scratch/example"
rm -rf "$scratch/example/target" "$scratch/example/build" "$scratch/example/.gradle"
run_tool "$scratch/example" "$kit" "$scratch/example-cache" ||
  { cat "$scratch/example-cache.log"; fail "the example's $tool build failed"; }
ran=$(reports "$scratch/example")
[[ $ran == *PinchCounterTest* && $ran == *RecordedSessionTest* ]] ||
  { cat "$scratch/example-cache.log"; fail "the example's tests did not all run: '$ran'"; }
no_warnings "$scratch/example" "the example"
quiet_tool "$scratch/example-cache.log" "the example"
echo "The example's tests passed under $tool: $(tr '\n' ' ' <<<"$ran")"

# The own project's run, judged from its reports and the tool's log: both tests ran and
# passed, with no warning. $1 is added to the failures' messages, $2 names the run.
check_own() {
  ran=$(reports "$own")
  [[ $ran == $'com.example.own.BridgeFirstTest\ncom.example.own.DeviceFirstTest' ]] ||
    { cat "$scratch/own-cache.log"; fail "the own project's tests did not all run$1: '$ran'"; }
  (($(failures "$own") == 0)) || fail "the own project's reports count failures$1"
  no_warnings "$own" "$2"
  quiet_tool "$scratch/own-cache.log" "$2"
}

# 2. The test's own project.
run_tool "$own" "$kit" "$scratch/own-cache" ||
  { cat "$scratch/own-cache.log"; fail "the own project's $tool build failed"; }
check_own "" "the own project"
echo "A project with one kit dependency passed under $tool, TouchManager first and the device first"

# 3. The same project on a machine without Debian's Android libraries: each --hide folder
#    is an empty tmpfs in a mount namespace of the tool's run. The natives' jar carries what
#    it needs, so the tests pass as before.
if [[ $(id -u) != 0 ]]; then
  echo "Not root: the run with ${hide[*]} hidden is left out"
  exit 0
fi
rm -rf "$own/target" "$own/build" "$own/.gradle"
script='for folder in "${@:2:$1}"; do mount -t tmpfs none "$folder" || exit 99; done'
script+='; shift $(($1 + 1)); "$@"'
export -f run_tool bounded fail
export tool scratch kit maven_opts
status=0
unshare -m bash -c "$script" hide "${#hide[@]}" "${hide[@]}" \
  run_tool "$own" "$kit" "$scratch/own-cache" || status=$?
((status != 99)) || fail "the folders ${hide[*]} could not be hidden"
((status == 0)) ||
  { cat "$scratch/own-cache.log"; fail "the own project's $tool build failed with ${hide[*]} hidden"; }
check_own " with ${hide[*]} hidden" "with ${hide[*]} hidden"
echo "With ${hide[*]} hidden, the project with one kit dependency passed under $tool"
