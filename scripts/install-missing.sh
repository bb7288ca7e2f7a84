#!/usr/bin/env bash
# Installs those of the given Debian packages that are not installed yet (as root). Name a
# package with its architecture (name:arch) where a copy of another architecture must not
# count. With --update first, the package lists are refreshed even if nothing is missing
# (after an architecture was added).
# Usage: scripts/install-missing.sh [--update] PACKAGE...
set -euo pipefail
update=false
if [[ ${1:-} == --update ]]; then
  update=true
  shift
fi
missing=()
for p in "$@"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if $update || ((${#missing[@]})); then
  apt-get update -q
fi
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
