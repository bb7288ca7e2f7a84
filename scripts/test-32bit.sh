#!/usr/bin/env bash
# The 32-bit targets of scripts/test-cross.sh: i386 natively, armhf and armhf-clang under
# qemu-arm. Build folders and BUILD_PREFIX as there.
# Usage: scripts/test-32bit.sh [i386|armhf|armhf-clang]...   (default: all three)
set -euo pipefail
cd "$(dirname "$0")/.."
for target in "$@"; do
  case "$target" in
    i386 | armhf | armhf-clang) ;;
    *) echo "unknown target: $target (i386, armhf or armhf-clang)" >&2; exit 2 ;;
  esac
done
(($#)) || set -- i386 armhf armhf-clang
exec scripts/test-cross.sh "$@"
