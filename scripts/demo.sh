#!/usr/bin/env bash
# Runs the gesture replay demo: the bridge in a Java VM, driven through TouchManager, with
# the simulated client replaying a gesture script. Installs what a new machine lacks (as
# root), builds what the demo needs in build-demo, and runs it with JDK 17.
# Usage: scripts/demo.sh [SCRIPT] [--svg FILE] [--html FILE] [--record FILE]
#                       [--speed FACTOR | --no-pauses] [--repeat N] [--verbose] [--timeout SECONDS]
# Without a script it plays demo/samples/tour.gestures; without --svg the picture goes to
# build-demo/gestures.svg. --record FILE writes the gestures as they come as a script that
# replays them; --html FILE writes the script's playback page, to open in a browser. Paths
# are printed as given, the default ones relative to the working folder when they lie inside
# it. The exit status is the demo's: 0 ok, 1 failure, 2 bad input.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$repo/build-demo

# A path as the user would write it: relative to the working folder when inside it.
shown() {
  case "$1" in
    "$PWD") echo . ;;
    "$PWD"/*) echo "${1#"$PWD"/}" ;;
    *) echo "$1" ;;
  esac
}

(cd "$repo" && source scripts/packages.sh && arch=$(dpkg --print-architecture) &&
   scripts/install-missing.sh "${host_packages[@]/%/:$arch}")
arch=$(dpkg --print-architecture)
export JAVA_HOME=/usr/lib/jvm/java-17-openjdk-$arch

args=("$@")
have_script=false
have_svg=false
for ((i = 0; i < ${#args[@]}; i++)); do
  case "${args[i]}" in
    --svg) have_svg=true; i=$((i + 1)) ;;
    --timeout | --record | --html | --speed | --repeat) i=$((i + 1)) ;;
    -*) ;;
    *) have_script=true ;;
  esac
done
$have_script || args=("$(shown "$repo/demo/samples/tour.gestures")" "${args[@]}")
$have_svg || args+=(--svg "$(shown "$build_dir/gestures.svg")")

echo "Building the demo in $(shown "$build_dir") (log: $(shown "$build_dir/build.log"))"
mkdir -p "$build_dir"
if ! { cmake -S "$repo" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
         -DTOUCHMGR_BUILD_TESTS=OFF &&
       cmake --build "$build_dir" -j"$(nproc)" --target touchmanager_demo; } \
     >"$build_dir/build.log" 2>&1; then
  cat "$build_dir/build.log" >&2
  exit 1
fi

jars=(touchmanager_demo touchmanager android_graphics_host touchmanager_sim)
classpath=$(printf "$build_dir/java/%s.jar:" "${jars[@]}")
exec "$JAVA_HOME/bin/java" -cp "${classpath%:}" -Djava.library.path="$build_dir/lib" \
  com.brevinor.vyr.orvalume.demo.GestureReplayDemo "${args[@]}"
