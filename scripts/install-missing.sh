#!/usr/bin/env bash
# Installs those of the given Debian packages that are not installed yet (as root). Name a
# package with its architecture (name:arch) where a copy of another architecture must not
# count. With --update first, the package lists are refreshed even if nothing is missing
# (after an architecture was added). A package given with --current is also upgraded when
# the package lists offer a newer version than the one installed.
# Usage: scripts/install-missing.sh [--update] [--current PACKAGE]... PACKAGE...
set -euo pipefail
update=false
current=()
while (($#)); do
  case "$1" in
    --update) update=true; shift ;;
    --current) current+=("$2"); shift 2 ;;
    *) break ;;
  esac
done
missing=()
installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed" && return
  # A package of every architecture (Architecture: all) is known to dpkg by its name alone.
  [[ $1 == *:* ]] &&
    dpkg-query -W -f='${Status} ${Architecture}' "${1%%:*}" 2>/dev/null |
    grep -qx "install ok installed all"
}
for p in "$@" "${current[@]}"; do
  installed "$p" || missing+=("$p")
done
if $update || ((${#missing[@]})); then
  apt-get update -q
fi
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
outdated=()
for p in "${current[@]}"; do
  installed=$(dpkg-query -W -f='${Version}' "$p")
  candidate=$(apt-cache policy "$p" | awk '/Candidate:/ { print $2 }')
  if [[ -n $candidate && $candidate != "(none)" && $candidate != "$installed" ]]; then
    outdated+=("$p")
  fi
done
if ((${#outdated[@]})); then
  echo "Upgrading: ${outdated[*]}"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends --only-upgrade \
    "${outdated[@]}"
fi
