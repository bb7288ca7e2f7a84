#!/usr/bin/env bash
# Runs the benchmark with the arguments given and prints its table as docs/performance.md gives
# it: the command and when it ran, then each row (or those whose case matches --rows) with the
# commit and the machine it ran on. The commit is the tree's HEAD, "+changes" when the tree's
# tracked files differ from it; build the tree first (scripts/test.sh, or the README's cmake
# lines). The machine is its architecture, its processor and the cores this run may use
# (nproc, which taskset narrows) of all it has, with the load average at the start and the end.
# Usage: [taskset -c CPUS] scripts/bench-table.sh [--build DIR] [--rows REGEX] [BENCH_ARGS...]
#   e.g. scripts/bench-table.sh --benchmark_min_time=1
#        taskset -c 0,1 scripts/bench-table.sh --rows '^kit: the rule' --benchmark_filter=kit
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=build
rows=.
while [[ $# -gt 0 ]]; do
  case $1 in
    --build) build_dir=$2; shift 2 ;;
    --rows) rows=$2; shift 2 ;;
    *) break ;;
  esac
done
bench=$build_dir/bin/bridge_bench
if [[ ! -x $bench ]]; then
  echo "No benchmark at $bench: build the tree first (see README.md)" >&2
  exit 1
fi

commit=$(git rev-parse --short HEAD)
git diff --quiet HEAD -- || commit+="+changes"
processor=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)
load() { cut -d' ' -f1 /proc/loadavg; }
started=$(date -u +%Y-%m-%dT%H:%MZ)
load_before=$(load)
status=0
output=$("$bench" "$@") || status=$?
machine="$(uname -m) ${processor:-?}, $(nproc) of $(nproc --all) cores, load $load_before to $(load)"

echo "\`$bench $*\`, $started, commit $commit:"
echo
# The benchmark's table: its header, its rule, then the rows, each with two more cells.
awk -v rows="$rows" -v commit="$commit" -v machine="$machine" '
  /^\| case \|/ { print $0 " commit | machine |"; table = 1; next }
  table && /^\|---/ { print $0 "---|---|"; next }
  table && /^\| / {
    split($0, cells, "|")
    name = cells[2]
    gsub(/^ +| +$/, "", name)
    if (name ~ rows) print $0 " " commit " | " machine " |"
  }
' <<<"$output"
exit $status
