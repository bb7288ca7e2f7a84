#!/usr/bin/env bash
# A user's project against the installed kit: installs the build into a scratch prefix,
# moves the tree, copies the example project beside it, compiles the project with javac
# against the moved tree alone and runs its JUnit tests with JUnit's own runner under
# -Xcheck:jni twice: with -Djava.library.path=KIT/lib and the natives' jar on the class path
# (each library must come from KIT/lib, once), and with the jars alone (the libraries must
# come from the natives' jar, unpacked into a directory that is gone after the run). Fails on
# a compile error, a failed test, any warning of the VM, a kit laid out other than a user
# expects, or a library of ours loaded from anywhere else.
#
# Usage: example_project_test.sh --build DIR --scratch DIR --project DIR --javac JAVAC
#          --java JAVA --junit CLASSPATH [--launcher WORD]... [--env-flag FLAG]
#          [--env VAR=VALUE]...
# --launcher words come before java (a cross build's emulator); each --env entry goes to the
# java process, through --env-flag when the launcher has one (qemu's -E), else through env.
set -euo pipefail

launcher=()
env_flag=""
java_env=()
while (($#)); do
  case "$1" in
    --build) build=$2 ;;
    --scratch) scratch=$2 ;;
    --project) project=$2 ;;
    --javac) javac=$2 ;;
    --java) java=$2 ;;
    --junit) junit=$2 ;;
    --launcher) launcher+=("$2") ;;
    --env-flag) env_flag=$2 ;;
    --env) java_env+=("$2") ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
  shift 2
done

source "$(dirname "$0")/moved_kit.sh"
install_moved_kit "$build" "$scratch"

# The layout a user finds: every native piece in lib, the jars in share/java, the same as a
# Maven repository in share/maven-repo, the kit's README, javadoc, samples and their format
# in share/doc; nothing that only the tests use.
docs=./share/doc/zunttouchmgrjni
layout=$(cd "$kit" && find . -type f | sort)
platform=$(grep -o 'touchmanager-natives-linux-[a-z0-9_]*\.jar' <<<"$layout" | head -1)
platform=${platform#touchmanager-natives-}
platform=${platform%.jar}
[[ -n $platform ]] || fail "no natives' jar in share/java"
expected="./lib/libandroid_runtime.so
./lib/libzuntclient.so
./lib/libzuntsimjni.so
./lib/libzunttouchmgrjni.so
$docs/README.md
./share/java/android_graphics_host.jar
./share/java/touchmanager-natives-$platform.jar
./share/java/touchmanager.jar
./share/java/touchmanager_demo.jar
./share/java/touchmanager_sim.jar
./share/java/touchmanager_sim_junit.jar"
samples=$(grep "^$docs/samples/" <<<"$layout" || true)
others=$(grep -vE "^($docs/(samples|api)/|\./share/maven-repo/)" <<<"$layout" |
           grep -v '^./share/java/touchmanager_sim_jupiter\.jar$' || true)
[[ $others == "$expected" ]] ||
  fail "the kit holds"$'\n'"$others"$'\n'"instead of"$'\n'"$expected"
grep -qx "$docs/samples/README\.md" <<<"$samples" ||
  fail "no format documentation beside the samples"
grep -vx "$docs/samples/README\.md" <<<"$samples" |
  grep -qvE '/[a-z0-9-]+\.gestures$' && fail "not a sample script in the samples: $samples"
grep -qE '\.gestures$' <<<"$samples" || fail "no sample scripts"
for class in TouchManager sim/SimulatedTouchDevice sim/GestureScriptBuilder sim/HostNatives \
             sim/junit/SimulatedTouchRule GestureScriptRecorder; do
  grep -qx "$docs/api/com/brevinor/vyr/orvalume/$class.html" <<<"$layout" ||
    fail "no javadoc of $class in $docs/api"
done
# Each artifact of the repository: its POM, jar, sources and javadoc, with checksums; the
# natives' for this platform only.
repo=./share/maven-repo/com/brevinor/vyr/orvalume
for artifact in android-graphics-host touchmanager touchmanager-sim touchmanager-sim-junit; do
  for file in "$artifact/maven-metadata.xml" "$artifact/1.0.0/$artifact-1.0.0.pom" \
              "$artifact/1.0.0/$artifact-1.0.0.jar" "$artifact/1.0.0/$artifact-1.0.0-sources.jar" \
              "$artifact/1.0.0/$artifact-1.0.0-javadoc.jar"; do
    grep -qx "$repo/$file" <<<"$layout" && grep -qx "$repo/$file.sha1" <<<"$layout" ||
      fail "no $file (with its .sha1) in the kit's Maven repository"
  done
done
grep -qx "$repo/touchmanager-natives/1.0.0/touchmanager-natives-1.0.0-$platform.jar" \
  <<<"$layout" || fail "no natives' jar for $platform in the kit's Maven repository"
# The version in every jar's manifest.
jar_tool=$(dirname "$(realpath "$javac")")/jar
for jar in "$kit"/share/java/*.jar; do
  rm -rf "$scratch/manifest"
  mkdir "$scratch/manifest"
  (cd "$scratch/manifest" && "$jar_tool" --extract --file "$jar" META-INF/MANIFEST.MF)
  tr -d '\r' <"$scratch/manifest/META-INF/MANIFEST.MF" |
    grep -qx 'Implementation-Version: 1.0.0' ||
    fail "$jar carries no Implementation-Version: 1.0.0"
done

# The user's project: a copy of its sources (not classes of an earlier build by hand),
# built against the kit and JUnit only.
mkdir "$scratch/project"
cp -R "$project/src" "$scratch/project/"
cd "$scratch/project"
# The jars one by one: a 32-bit launcher's wildcard finds nothing on a file system with
# 64-bit inode numbers.
classpath=""
for jar in touchmanager android_graphics_host touchmanager_sim touchmanager_sim_junit; do
  classpath+="$kit/share/java/$jar.jar:"
done
classpath+=$junit
mapfile -t sources < <(find src/main/java src/test/java -name '*.java' | sort)
"$javac" -Xlint:all -Werror --release 17 -cp "$classpath" -d build/classes "${sources[@]}" ||
  fail "the example does not compile against the kit"
mapfile -t test_classes < <(cd src/test/java && find . -name '*Test.java' | sort |
                              sed 's|^\./||; s|\.java$||; s|/|.|g')
((${#test_classes[@]})) || fail "no test classes in $project/src/test/java"

# Runs the example's tests with JUnit's runner under -Xcheck:jni, with the java options
# given, into $scratch/junit-$1.log, with the loader's own record of each library it
# initialises in $scratch/loader-$1.*, to see where ours came from.
run_junit() {
  local run=$1 command=() variable
  shift
  local run_env=("${java_env[@]}" "LD_DEBUG=libs" "LD_DEBUG_OUTPUT=$scratch/loader-$run")
  if [[ -z $env_flag ]]; then
    command=(env "${run_env[@]}" "${launcher[@]}")
  else
    command=("${launcher[@]}")
    for variable in "${run_env[@]}"; do command+=("$env_flag" "$variable"); done
  fi
  command+=("$java" -Xcheck:jni "$@" org.junit.runner.JUnitCore "${test_classes[@]}")
  status=0
  env -u LD_LIBRARY_PATH -u ZUNTSIM_SCRIPT "${command[@]}" >"$scratch/junit-$run.log" 2>&1 ||
    status=$?
  cat "$scratch/junit-$run.log"
  ((status == 0)) || fail "JUnit ended with status $status ($run)"
  grep -q '^OK (' "$scratch/junit-$run.log" || fail "JUnit did not report OK ($run)"
  # -Xcheck:jni's reports ("WARNING in native method", "FATAL ERROR in native method",
  # "Warning: Calling other JNI functions ...") and any other warning of the VM.
  if grep -iE 'warning|FATAL ERROR' "$scratch/junit-$run.log"; then
    fail "the VM warned ($run)"
  fi
  compgen -G "$scratch/loader-$run.*" >/dev/null || fail "the loader wrote no record ($run)"
}
# Where each of our libraries was initialised from in run $1, one line per place.
loaded_from() {
  cat "$scratch/loader-$1".* | grep -o "calling init: .*/$2\$" | sed 's/^calling init: //' |
    sort -u
}
natives_jar=$kit/share/java/touchmanager-natives-$platform.jar
libraries=(libzunttouchmgrjni.so libzuntclient.so libzuntsimjni.so libandroid_runtime.so)

# With the library path, as users of earlier kits run: the natives' jar stays unused.
run_junit library-path "-Djava.library.path=$kit/lib" -cp "build/classes:$classpath:$natives_jar"
for library in "${libraries[@]}"; do
  loaded=$(loaded_from library-path "$library")
  [[ $loaded == "$kit/lib/$library" ]] ||
    fail "$library was loaded from '${loaded//$'\n'/ and }', not from $kit/lib"
done

# With the jars alone: the natives load themselves, from one directory that is gone after.
tmp=$scratch/tmp
mkdir "$tmp"
run_junit jars-only "-Djava.io.tmpdir=$tmp" -cp "build/classes:$classpath:$natives_jar"
for library in "${libraries[@]}"; do
  loaded=$(loaded_from jars-only "$library")
  [[ $loaded == "$tmp"/touchmanager-natives-*/"$library" && $loaded != *$'\n'* ]] ||
    fail "$library was loaded from '${loaded//$'\n'/ and }', not once from the natives' jar"
done
directories=$(for library in "${libraries[@]}"; do dirname "$(loaded_from jars-only "$library")"; done |
                sort -u)
[[ $directories != *$'\n'* ]] || fail "the natives were unpacked into more than one directory"
left=$(find "$tmp" -mindepth 1)
[[ -z $left ]] || fail "the natives' loader left behind: $left"

# The demo from the kit with one command: its jar names the jars beside it, the natives'
# among them.
demo_command=(env "${java_env[@]}" "${launcher[@]}")
[[ -z $env_flag ]] || {
  demo_command=("${launcher[@]}")
  for variable in "${java_env[@]}"; do demo_command+=("$env_flag" "$variable"); done
}
env -u LD_LIBRARY_PATH -u ZUNTSIM_SCRIPT "${demo_command[@]}" "$java" "-Djava.io.tmpdir=$tmp" \
  -jar "$kit/share/java/touchmanager_demo.jar" "$kit/$docs/samples/tap.gestures" --no-pauses \
  >"$scratch/demo.log" 2>&1 || { cat "$scratch/demo.log"; fail "java -jar touchmanager_demo.jar failed"; }
grep -q '^summary: 1 gesture' "$scratch/demo.log" ||
  { cat "$scratch/demo.log"; fail "the demo did not replay the tap"; }
echo "The example's tests passed against the kit moved to $kit, with and without a library path"
