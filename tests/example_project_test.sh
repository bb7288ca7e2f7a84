#!/usr/bin/env bash
# A user's project against the installed kit: installs the build into a scratch prefix,
# moves the tree, copies the example project beside it, compiles the project with javac
# against the moved tree alone and runs its JUnit tests with JUnit's own runner under
# -Xcheck:jni. Fails on a compile error, a failed test, any warning of the VM, a kit laid out
# other than a user expects, or a library of ours loaded from anywhere but the moved tree.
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

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

rm -rf "$scratch"
mkdir -p "$scratch"
scratch=$(realpath "$scratch")

# The kit, installed and then moved: nothing may lead back to where it was installed.
cmake --install "$build" --prefix "$scratch/staged" >"$scratch/install.log" ||
  fail "cmake --install: $(cat "$scratch/install.log")"
mv "$scratch/staged" "$scratch/kit"
kit=$scratch/kit

# The layout a user finds: every native piece in lib, the jars in share/java, the samples
# and their format in share/doc; nothing that only the tests use.
layout=$(cd "$kit" && find . -type f | sort)
expected="./lib/libandroid_runtime.so
./lib/libzuntclient.so
./lib/libzuntsimjni.so
./lib/libzunttouchmgrjni.so
./share/java/android_graphics_host.jar
./share/java/touchmanager.jar
./share/java/touchmanager_demo.jar
./share/java/touchmanager_sim.jar
./share/java/touchmanager_sim_junit.jar"
samples=$(grep '^\./share/doc/zunttouchmgrjni/samples/' <<<"$layout" || true)
others=$(grep -v '^\./share/doc/zunttouchmgrjni/samples/' <<<"$layout" || true)
[[ $others == "$expected" ]] ||
  fail "the kit holds"$'\n'"$others"$'\n'"instead of"$'\n'"$expected"
grep -qx '\./share/doc/zunttouchmgrjni/samples/README\.md' <<<"$samples" ||
  fail "no format documentation beside the samples"
grep -vx '\./share/doc/zunttouchmgrjni/samples/README\.md' <<<"$samples" |
  grep -qvE '/[a-z0-9-]+\.gestures$' && fail "not a sample script in the samples: $samples"
grep -qE '\.gestures$' <<<"$samples" || fail "no sample scripts"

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

# The loader's own record of each library it initialises, to see where ours came from.
java_env+=("LD_DEBUG=libs" "LD_DEBUG_OUTPUT=$scratch/loader")
command=()
if [[ -z $env_flag ]]; then
  command=(env "${java_env[@]}" "${launcher[@]}")
else
  command=("${launcher[@]}")
  for variable in "${java_env[@]}"; do command+=("$env_flag" "$variable"); done
fi
command+=("$java" -Xcheck:jni "-Djava.library.path=$kit/lib" -cp "build/classes:$classpath"
          org.junit.runner.JUnitCore "${test_classes[@]}")
status=0
env -u LD_LIBRARY_PATH -u ZUNTSIM_SCRIPT "${command[@]}" >"$scratch/junit.log" 2>&1 || status=$?
cat "$scratch/junit.log"

((status == 0)) || fail "JUnit ended with status $status"
grep -q '^OK (' "$scratch/junit.log" || fail "JUnit did not report OK"
# -Xcheck:jni's reports ("WARNING in native method", "FATAL ERROR in native method",
# "Warning: Calling other JNI functions ...") and any other warning of the VM.
if grep -iE 'warning|FATAL ERROR' "$scratch/junit.log"; then
  fail "the VM warned"
fi

compgen -G "$scratch/loader.*" >/dev/null || fail "the loader wrote no record"
for library in libzunttouchmgrjni.so libzuntclient.so libzuntsimjni.so libandroid_runtime.so; do
  loaded=$(cat "$scratch"/loader.* | grep -o "calling init: .*/$library\$" |
             sed 's/^calling init: //' | sort -u)
  [[ $loaded == "$kit/lib/$library" ]] ||
    fail "$library was loaded from '${loaded//$'\n'/ and }', not from $kit/lib"
done
echo "The example's tests passed against the kit moved to $kit"
