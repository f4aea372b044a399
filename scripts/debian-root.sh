#!/usr/bin/env bash
# Makes DIR a fresh Debian 12 (bookworm) root: debootstrap's minbase variant
# plus the packages named, from the mirror this machine's apt uses (or
# $DEBIAN_MIRROR). A root already made there with the same packages is kept:
# callers copy it and work on the copy. Needs root and debootstrap.
# usage: scripts/debian-root.sh DIR [PACKAGE...]
# Exit status 77 when this machine cannot make one (not root, no debootstrap,
# no mirror known).
set -euo pipefail
dir=$1
shift
want="bookworm minbase $*"

# The root's own directory gets the mode a machine's / has: made by mktemp it
# would be 0700, and then no user but root could reach any path inside.
if [[ -f $dir/.tessark-root && $(cat "$dir/.tessark-root") == "$want" ]]; then
  [[ $(stat -c %a "$dir") == 755 ]] || chmod 0755 "$dir"
  exit 0
fi
[[ $(id -u) -eq 0 ]] || { echo "debian-root: needs root" >&2; exit 77; }
command -v debootstrap >/dev/null || { echo "debian-root: needs debootstrap" >&2; exit 77; }

# The first bookworm main source of this machine's apt.
mirror=${DEBIAN_MIRROR:-}
if [[ -z $mirror ]]; then
  mirror=$(awk '
    /^URIs:/ { uri = $2 } /^Suites:/ { suites = $0 }
    /^$/ { if (uri != "" && suites ~ / bookworm( |$)/ && uri !~ /security/) { print uri; exit } uri = ""; suites = "" }
    END { if (uri != "" && suites ~ / bookworm( |$)/ && uri !~ /security/) print uri }' \
    /etc/apt/sources.list.d/*.sources 2>/dev/null | head -1 || true)
fi
if [[ -z $mirror && -f /etc/apt/sources.list ]]; then
  mirror=$(awk '$1 == "deb" && $3 == "bookworm" { print ($2 ~ /^\[/ ? $3 : $2); exit }' /etc/apt/sources.list)
fi
[[ -n $mirror ]] || { echo "debian-root: no bookworm mirror in this machine's apt sources; set DEBIAN_MIRROR" >&2; exit 77; }

if grep -q " $(realpath -m "$dir")/" /proc/mounts; then
  echo "debian-root: something is still mounted under $dir" >&2; exit 1
fi
rm -rf "$dir"
mkdir -p "$(dirname "$dir")"
tmp=$(mktemp -d "$(dirname "$dir")/.root.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
include=()
[[ $# -gt 0 ]] && include=("--include=$(IFS=,; echo "$*")")
if ! debootstrap --variant=minbase "${include[@]}" bookworm "$tmp" "$mirror" >"$tmp.log" 2>&1; then
  tail -20 "$tmp.log" >&2
  rm -f "$tmp.log"
  echo "debian-root: debootstrap from $mirror failed" >&2
  exit 1
fi
rm -f "$tmp.log"
# Package lists as a fresh machine has them: none. The downloaded archives go.
rm -rf "$tmp"/var/lib/apt/lists/* "$tmp"/var/cache/apt/archives/*.deb
echo "$want" >"$tmp/.tessark-root"
chmod 0755 "$tmp"
mv "$tmp" "$dir"
trap - EXIT
