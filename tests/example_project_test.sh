#!/usr/bin/env bash
# A user's project against the installed kit: installs the build into a scratch prefix,
# moves the tree, copies the example project beside it, compiles the project with javac
# against the moved tree alone and runs its JUnit tests with JUnit's own runner under
# -Xcheck:jni: with -Djava.library.path=KIT/lib and the natives' jar on the class path
# (each library must come from KIT/lib, once), with the jars alone (the libraries must come
# from the natives' jar, unpacked into a directory that is gone after the run), and with the
# jars alone where the folders that --hide names (Debian's Android libraries) are hidden in a
# mount namespace, as on a machine without those packages. Then a VM that loads only the
# bridge must leave nothing behind, and one on a platform the kit has no natives for, or
# with a C library older than the natives need, must fail with one line that says so. Fails
# on a compile error, a failed test, any warning of the VM, a kit laid out other than a user
# expects, or a library of ours or one that the kit carries loaded from anywhere else.
#
# Usage: example_project_test.sh --build DIR --scratch DIR --project DIR --javac JAVAC
#          --java JAVA --junit CLASSPATH --platform linux-ARCH [--kit-platform linux-ARCH]
#          [--hide DIR]...
#          [--java-option OPTION]... [--launcher WORD]... [--env-flag FLAG] [--env VAR=VALUE]...
# --java-option words follow java in every run (JDK 25's --enable-native-access).
# --platform is the VM's; --kit-platform (by default the same) the one the kit was built on,
# whose libraries KIT/lib holds: a VM of another platform runs from the jars only.
# --launcher words come before java (a cross build's emulator); each --env entry goes to the
# java process, through --env-flag when the launcher has one (qemu's -E), else through env.
# --hide needs root (unshare -m); without it, that run is left out with a line that says so.
set -euo pipefail

launcher=()
hide=()
java_options=()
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
    --platform) platform=$2 ;;
    --kit-platform) kit_platform=$2 ;;
    --hide) hide+=("$2") ;;
    --java-option) java_options+=("$2") ;;
    --launcher) launcher+=("$2") ;;
    --env-flag) env_flag=$2 ;;
    --env) java_env+=("$2") ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
  shift 2
done

kit_platform=${kit_platform:-$platform}
source "$(dirname "$0")/moved_kit.sh"
install_moved_kit "$build" "$scratch"

# What the natives' jar of a platform holds, ours and the libraries it carries, into
# natives_jar, natives_dir and carried; kit/lib is the kit's platform's.
ours=(libandroid_runtime.so libzuntclient.so libzunttouchmgrjni.so libzuntsimjni.so)
jar_tool=$(dirname "$(realpath "$javac")")/jar
read_natives() {
  local library
  natives_jar=$kit/share/java/touchmanager-natives-$1.jar
  [[ -f $natives_jar ]] || fail "no natives' jar for $1 in share/java"
  mkdir -p "$scratch/natives-$1"
  (cd "$scratch/natives-$1" && "$jar_tool" --extract --file "$natives_jar")
  natives_dir=$scratch/natives-$1/com/brevinor/vyr/orvalume/sim/natives/$1
  [[ -f $natives_dir/libraries ]] || fail "the natives' jar lists no libraries for $1"
  mapfile -t carried < <(grep -vxF "${ours[@]/#/-e}" "$natives_dir/libraries")
  for library in libutils.so.0 liblog.so.0; do
    [[ " ${carried[*]} " == *" $library "* ]] ||
      fail "the $1 natives' jar does not carry $library: it carries ${carried[*]}"
  done
  for library in "${ours[@]}" "${carried[@]}"; do
    [[ -f $natives_dir/$library ]] || fail "the $1 natives' jar lists $library but lacks it"
  done
}
read_natives "$kit_platform"

# The layout a user finds: every native piece in lib (ours and those the natives' jar
# carries), the jars in share/java, the same as a Maven repository in share/maven-repo, the
# kit's README, javadoc, licence notices, samples and their format in share/doc; nothing that
# only the tests use.
docs=./share/doc/zunttouchmgrjni
layout=$(cd "$kit" && find . -type f | sort)
expected=$( (for library in "${ours[@]}" "${carried[@]}"; do echo "./lib/$library"; done
             echo "$docs/README.md
$docs/settings.xml
./share/java/android_graphics_host.jar
./share/java/touchmanager.jar
./share/java/touchmanager_demo.jar
./share/java/touchmanager_sim.jar
./share/java/touchmanager_sim_junit.jar") | sort)
samples=$(grep "^$docs/samples/" <<<"$layout" || true)
others=$(grep -vE "^($docs/(samples|api|licenses)/|\./share/maven-repo/)" <<<"$layout" |
           grep -vE '^\./share/java/(touchmanager_sim_jupiter|touchmanager-natives-linux-[a-z0-9_]+)\.jar$' ||
           true)
[[ $others == "$expected" ]] ||
  fail "the kit holds"$'\n'"$others"$'\n'"instead of"$'\n'"$expected"
[[ $platform == "$kit_platform" ]] || read_natives "$platform"
for package in android-libutils android-liblog; do
  for each in "$kit_platform" "$platform"; do
    grep -qx "$docs/licenses/$each/$package/copyright" <<<"$layout" ||
      fail "no licence notice of $package in $docs/licenses/$each"
    [[ -f $scratch/natives-$each/META-INF/licenses/$each/$package/copyright ]] ||
      fail "no licence notice of $package in the $each natives' jar"
  done
done
grep -qx "$docs/samples/README\.md" <<<"$samples" ||
  fail "no format documentation beside the samples"
grep -vx "$docs/samples/README\.md" <<<"$samples" |
  grep -qvE '/[a-z0-9-]+\.gestures$' && fail "not a sample script in the samples: $samples"
grep -qE '\.gestures$' <<<"$samples" || fail "no sample scripts"
for class in TouchManager sim/SimulatedTouchDevice sim/GestureScriptBuilder \
             sim/junit/SimulatedTouchRule GestureScriptRecorder; do
  grep -qx "$docs/api/com/brevinor/vyr/orvalume/$class.html" <<<"$layout" ||
    fail "no javadoc of $class in $docs/api"
done
# Each artifact of the repository: its POM, jar, sources and javadoc, with checksums, and
# the natives' jar for this platform.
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

# The words that start java: the launcher, the java environment and the more environment
# given ($@), into the array java_command.
java_words() {
  local variable run_env=("${java_env[@]}" "$@")
  if [[ -z $env_flag ]]; then
    java_command=(env "${run_env[@]}" "${launcher[@]}")
  else
    java_command=("${launcher[@]}")
    for variable in "${run_env[@]}"; do java_command+=("$env_flag" "$variable"); done
  fi
  java_command+=("$java" "${java_options[@]}")
}
# Runs the example's tests with JUnit's runner under -Xcheck:jni, with the java options
# given, into $scratch/junit-$1.log, with the loader's own record of each library it
# initialises in $scratch/loader-$1.*, to see where ours came from. A run named hidden-*
# runs in a mount namespace where each --hide folder is an empty tmpfs.
run_junit() {
  local run=$1 hiding=() script
  shift
  java_words "LD_DEBUG=libs" "LD_DEBUG_OUTPUT=$scratch/loader-$run"
  if [[ $run == hidden-* ]]; then
    script='for folder in "${@:2:$1}"; do mount -t tmpfs none "$folder" || exit 99; done'
    script+='; shift $(($1 + 1)); exec "$@"'
    hiding=(unshare -m bash -c "$script" hide "${#hide[@]}" "${hide[@]}")
  fi
  status=0
  env -u LD_LIBRARY_PATH -u ZUNTSIM_SCRIPT "${hiding[@]}" "${java_command[@]}" -Xcheck:jni \
    "$@" org.junit.runner.JUnitCore "${test_classes[@]}" >"$scratch/junit-$run.log" 2>&1 ||
    status=$?
  cat "$scratch/junit-$run.log"
  ((status != 99)) || fail "the folders ${hide[*]} could not be hidden ($run)"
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
libraries=("${ours[@]}" "${carried[@]}")

# With the library path, as users of earlier kits run: the natives' jar stays unused. Only
# a VM of the kit's own platform can load what kit/lib holds.
if [[ $platform == "$kit_platform" ]]; then
  run_junit library-path "-Djava.library.path=$kit/lib" -cp "build/classes:$classpath:$natives_jar"
  for library in "${libraries[@]}"; do
    loaded=$(loaded_from library-path "$library")
    [[ $loaded == "$kit/lib/$library" ]] ||
      fail "$library was loaded from '${loaded//$'\n'/ and }', not from $kit/lib"
  done
fi

# With the jars alone: the natives load themselves, from one directory that is gone after;
# then the same with Debian's Android libraries out of sight.
tmp=$scratch/tmp
mkdir "$tmp"
runs=(jars-only)
if ((${#hide[@]})); then
  if [[ $(id -u) == 0 ]]; then
    runs+=(hidden-jars-only)
  else
    echo "Not root: the run with ${hide[*]} hidden is left out"
  fi
fi
for run in "${runs[@]}"; do
  run_junit "$run" "-Djava.io.tmpdir=$tmp" -cp "build/classes:$classpath:$natives_jar"
  for library in "${libraries[@]}"; do
    loaded=$(loaded_from "$run" "$library")
    [[ $loaded == "$tmp"/touchmanager-natives-*/"$library" && $loaded != *$'\n'* ]] ||
      fail "$library was loaded from '${loaded//$'\n'/ and }', not once from the natives' jar ($run)"
  done
  directories=$(for library in "${libraries[@]}"; do
                  dirname "$(loaded_from "$run" "$library")"; done | sort -u)
  [[ $directories != *$'\n'* ]] ||
    fail "the natives were unpacked into more than one directory ($run)"
  left=$(find "$tmp" -mindepth 1)
  [[ -z $left ]] || fail "the natives' loader left behind: $left ($run)"
done

# A VM that loads the bridge alone keeps the unpacked files until it exits: nothing of them
# may be left after.
cat >"$scratch/BridgeOnly.java" <<'EOF'
public class BridgeOnly {
    public static void main(String[] args) throws Exception {
        Class.forName("com.brevinor.vyr.orvalume.TouchManager");
        System.out.println("bridge loaded");
    }
}
EOF
"$javac" -d "$scratch/bridge-only" "$scratch/BridgeOnly.java" || fail "BridgeOnly does not compile"
bridge_only=(-cp "$scratch/bridge-only:$classpath:$natives_jar" BridgeOnly)
java_words
env -u LD_LIBRARY_PATH "${java_command[@]}" "-Djava.io.tmpdir=$tmp" "${bridge_only[@]}" \
  >"$scratch/bridge-only.log" 2>&1 ||
  { cat "$scratch/bridge-only.log"; fail "a VM that loads only the bridge failed"; }
grep -qx 'bridge loaded' "$scratch/bridge-only.log" ||
  { cat "$scratch/bridge-only.log"; fail "the bridge-only VM did not load the bridge"; }
left=$(find "$tmp" -mindepth 1)
[[ -z $left ]] || fail "a VM that loaded only the bridge left behind: $left"

# A machine the kit has no natives for: one line that names the platforms it has.
if env -u LD_LIBRARY_PATH "${java_command[@]}" "-Djava.io.tmpdir=$tmp" -Dos.arch=riscv64 \
     "${bridge_only[@]}" >"$scratch/no-natives.log" 2>&1; then
  cat "$scratch/no-natives.log"
  fail "the bridge loaded on a platform the kit has no natives for"
fi
line="java.lang.UnsatisfiedLinkError: The touch kit has natives for $platform, not for this"
line+=" machine's linux-riscv64: "
grep -qF "$line" "$scratch/no-natives.log" ||
  { cat "$scratch/no-natives.log"; fail "a machine without natives is not told: $line..."; }

# A machine whose C library is older than the natives need: one line that names the library
# and the version. A copy of the natives' jar whose libzuntclient.so (which the bridge loads
# first) needs a glibc of the future, and whose floor says so.
future=$scratch/natives-future
rm -rf "$future"
cp -R "$scratch/natives-$platform" "$future"
future_dir=$future/com/brevinor/vyr/orvalume/sim/natives/$platform
newest=$(grep -ao 'GLIBC_2\.[0-9.]*[0-9]' "$future_dir/libzuntclient.so" | sort -uV | tail -1)
[[ -n $newest ]] || fail "libzuntclient.so names no GLIBC_ version"
later=GLIBC_9.${newest#GLIBC_2.}
LC_ALL=C perl -pi -0777 -e "s{\Q$newest\E\0}{$later\0}g" "$future_dir/libzuntclient.so"
printf '%s\n' "$later" >"$future_dir/requires"
(cd "$future" && "$jar_tool" --create --file "$scratch/natives-future.jar" com)
if env -u LD_LIBRARY_PATH "${java_command[@]}" "-Djava.io.tmpdir=$tmp" \
     -cp "$scratch/bridge-only:$classpath:$scratch/natives-future.jar" BridgeOnly \
     >"$scratch/future.log" 2>&1; then
  cat "$scratch/future.log"
  fail "the bridge loaded with natives that need $later"
fi
line="java.lang.UnsatisfiedLinkError: The touch kit could not load libzuntclient.so ($platform):"
line+=" this machine's C library (glibc) lacks $later; the kit's natives need $later or later"
grep -qF "$line" "$scratch/future.log" ||
  { cat "$scratch/future.log"; fail "a machine with an older glibc is not told: $line"; }

# The demo from the kit with one command: its jar names the jars beside it, the natives'
# among them.
env -u LD_LIBRARY_PATH -u ZUNTSIM_SCRIPT "${java_command[@]}" "-Djava.io.tmpdir=$tmp" \
  -jar "$kit/share/java/touchmanager_demo.jar" "$kit/$docs/samples/tap.gestures" --no-pauses \
  >"$scratch/demo.log" 2>&1 ||
  { cat "$scratch/demo.log"; fail "java -jar touchmanager_demo.jar failed"; }
grep -q '^summary: 1 gesture' "$scratch/demo.log" ||
  { cat "$scratch/demo.log"; fail "the demo did not replay the tap"; }
echo "The example's tests passed in the $platform VM against the kit moved to $kit, from" \
     "the jars (and with ${hide[*]:-nothing} hidden) and, on the kit's platform, a library path"
