#!/usr/bin/env bash
# A user's Maven or Gradle build against the installed kit's Maven repository: installs the
# build into a scratch prefix and moves the tree, then, offline, with JUnit and the build
# tools' plugins from Debian's repository (/usr/share/maven-repo):
#  1. builds examples/pinch-counter with its own pom.xml or build.gradle and runs its tests;
#  2. builds a project of this test's own, whose build names the kit's repository and ONE
#     kit dependency (the JUnit 4 rule's) beside JUnit, and nothing else: no library path,
#     no class path, no JVM arguments. One test class initialises TouchManager before any
#     kit class, the other starts with the rule; each runs in a VM of its own;
#  3. builds the same project against a copy of the kit whose natives cannot find Debian's
#     Android libraries (their run path names a folder that does not exist), as on a machine
#     without android-libutils: the tests must fail, with the line that names the package.
# Fails when a build or a test fails where it should pass, when no test ran, or when the
# failure of 3 does not name the package.
#
# Usage: build_tool_project_test.sh --tool maven|gradle --build DIR --scratch DIR
#          --example DIR --java-home DIR --android-libdir DIR
set -euo pipefail

while (($#)); do
  case "$1" in
    --tool) tool=$2 ;;
    --build) build=$2 ;;
    --scratch) scratch=$2 ;;
    --example) example=$2 ;;
    --java-home) java_home=$2 ;;
    --android-libdir) android_libdir=$2 ;;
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
  # Everything but the kit's repository from Debian's.
  cat >"$scratch/settings.xml" <<'EOF'
<settings>
  <mirrors>
    <mirror>
      <id>debian</id>
      <mirrorOf>*,!touchkit</mirrorOf>
      <url>file:///usr/share/maven-repo</url>
    </mirror>
  </mirrors>
</settings>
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
    testCompile '${coordinates[0]}:${coordinates[1]}:${coordinates[2]}'
    testCompile 'junit:junit:4.13.2'
}
test {
    maxParallelForks = 2
    forkEvery = 1
}
EOF
fi

# Builds and tests the project in $1 against the kit in $2, with a cache of its own ($3):
# nothing of an earlier run's kit is reused. The tool's output goes to $3.log.
run_tool() {
  local project=$1 repository=file://$2/share/maven-repo cache=$3
  if [[ $tool == maven ]]; then
    (cd "$project" && mvn -o -B -s "$scratch/settings.xml" -Dmaven.repo.local="$cache" \
       -Daether.offline.protocols=file -Dtouchkit.repository="$repository" test)
  else
    (cd "$project" && GRADLE_USER_HOME=$cache gradle --offline --no-daemon --console=plain \
       -PtouchkitRepository="$repository" test)
  fi >"$cache.log" 2>&1
}
# The test classes that ran, each with its counts, from the tool's reports in $1.
reports() {
  local dir
  if [[ $tool == maven ]]; then dir=$1/target/surefire-reports; else dir=$1/build/test-results/test; fi
  compgen -G "$dir/TEST-*.xml" >/dev/null || return 0
  grep -ho '<testsuite [^>]*' "$dir"/TEST-*.xml |
    sed -E 's/.*[[:space:]]name="([^"]*)".*/\1/' | sort
}
# The totals of failures and errors in the reports in $1.
failures() {
  local dir
  if [[ $tool == maven ]]; then dir=$1/target/surefire-reports; else dir=$1/build/test-results/test; fi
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
echo "The example's tests passed under $tool: $(tr '\n' ' ' <<<"$ran")"

# 2. The test's own project.
run_tool "$own" "$kit" "$scratch/own-cache" ||
  { cat "$scratch/own-cache.log"; fail "the own project's $tool build failed"; }
ran=$(reports "$own")
[[ $ran == $'com.example.own.BridgeFirstTest\ncom.example.own.DeviceFirstTest' ]] ||
  { cat "$scratch/own-cache.log"; fail "the own project's tests did not all run: '$ran'"; }
(($(failures "$own") == 0)) || fail "the own project's reports count failures"
echo "A project with one kit dependency passed under $tool, TouchManager first and the device first"

# 3. The same project, on a machine whose Android libraries the natives cannot find: the
#    run path of each library in the natives' jar names a folder of the same length that
#    does not exist.
broken=$scratch/kit-without-android-libs
cp -R "$kit" "$broken"
natives=$(find "$broken/share/maven-repo" -name 'touchmanager-natives-*-linux-*.jar' ! -name '*.sha1')
[[ -n $natives && -f $natives ]] || fail "no natives jar in the kit's repository"
unpacked=$scratch/natives
mkdir "$unpacked"
(cd "$unpacked" && jar=$JAVA_HOME/bin/jar && "$jar" --extract --file "$natives")
hidden=${android_libdir//?/x}
hidden=/${hidden:1}
patched=0
while IFS= read -r -d '' library; do
  grep -qF "$android_libdir" "$library" || continue
  LC_ALL=C perl -pi -0777 -e "s{\Q$android_libdir\E}{$hidden}g" "$library"
  grep -qF "$android_libdir" "$library" && fail "$library still names $android_libdir"
  patched=$((patched + 1))
done < <(find "$unpacked" -name '*.so' -print0)
((patched)) || fail "no library of the natives' jar names $android_libdir"
rm "$natives"
(cd "$unpacked" && "$JAVA_HOME/bin/jar" --create --file "$natives" com)
sha1sum "$natives" | cut -d' ' -f1 | tr -d '\n' >"$natives.sha1"
md5sum "$natives" | cut -d' ' -f1 | tr -d '\n' >"$natives.md5"

rm -rf "$own/target" "$own/build" "$own/.gradle"
if run_tool "$own" "$broken" "$scratch/broken-cache"; then
  cat "$scratch/broken-cache.log"
  fail "the tests passed without the Android libraries"
fi
line="java.lang.UnsatisfiedLinkError: The touch kit needs Debian's android-libutils (libutils.so.0 is missing): apt-get install android-libutils"
if [[ $tool == maven ]]; then dir=$own/target/surefire-reports; else dir=$own/build/test-results/test; fi
grep -qF "$line" "$scratch/broken-cache.log" "$dir"/*.xml 2>/dev/null || {
  cat "$scratch/broken-cache.log"
  fail "the failure does not say: $line"
}
echo "Without the Android libraries the tests fail with: $line"
