#!/usr/bin/env bash
# Installs those of the given Debian packages that are not installed yet (as root). Name a
# package with its architecture (name:arch) where a copy of another architecture must not
# count. With --update first, the package lists are refreshed even if nothing is missing
# (after an architecture was added). A package given with --current is also upgraded when
# the package lists offer a newer version than the one installed.
# Another apt job (one that a machine runs at boot, or a second run of this script) is waited
# for, up to ten minutes.
# Usage: scripts/install-missing.sh [--update] [--current PACKAGE]... PACKAGE...
set -euo pipefail
lock_timeout=600
# apt-get waits for dpkg's lock with this option; update takes the lock of the package lists
# instead, which it does not wait for: update_lists tries again while another job holds it.
apt_get=(apt-get -o "DPkg::Lock::Timeout=$lock_timeout")

update_lists() {
  local lists errors status quiet=-q deadline=$((SECONDS + lock_timeout))
  eval "$(apt-config shell lists Dir::State::Lists/d)"
  errors=$(mktemp)
  while true; do
    status=0
    "${apt_get[@]}" update "$quiet" 2>"$errors" || status=$?
    if ((status == 0)) || ! grep -qF "${lists}lock" "$errors" || ((SECONDS >= deadline)); then
      cat "$errors" >&2
      rm -f "$errors"
      return "$status"
    fi
    if [[ $quiet == -q ]]; then
      echo "Waiting for another apt job to let go of ${lists}lock"
      quiet=-qq  # the tries that follow print their errors only
    fi
    sleep 2
  done
}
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
  update_lists
fi
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive "${apt_get[@]}" install -y -q --no-install-recommends \
    "${missing[@]}"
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
  DEBIAN_FRONTEND=noninteractive "${apt_get[@]}" install -y -q --no-install-recommends \
    --only-upgrade "${outdated[@]}"
fi
