#!/usr/bin/env bash
# Checks the README's promise on a machine as fresh as it gets: a Debian 12
# root with only make, git and ca-certificates and empty package lists, into
# which the repository is cloned; there `make demo` and then `make test` run
# as root (so the set-up installs what is missing). Each step's log is kept
# in OUT. The root is made anew on every run.
# usage: scripts/fresh-machine-check.sh REPOSITORY [OUT] [TARGET...]
#   OUT defaults to ./build-fresh; TARGETs default to "demo test".
#   JOBS   parallel jobs of each make (default 6)
# Needs root and debootstrap.
set -euo pipefail
repo=$1
out=$(realpath -m "${2:-build-fresh}")
shift $(( $# >= 2 ? 2 : 1 ))
targets=("$@")
[[ ${#targets[@]} -gt 0 ]] || targets=(demo test)
here=$(cd "$(dirname "$0")" && pwd)

mkdir -p "$out"
root=$out/root
mounted=()
cleanup() {
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[i]}" 2>/dev/null || true; done
}
trap cleanup EXIT
if grep -q " $root/" /proc/mounts; then
  echo "something is still mounted under $root: unmount it first" >&2; exit 1
fi
rm -rf "$root"
"$here/debian-root.sh" "$root" make git ca-certificates
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
# The root's own device nodes, with fresh instances of the kernel's file
# systems: nothing of this machine's /dev is shared.
mkdir -p "$root/dev/pts" "$root/dev/shm"
mount -t proc proc "$root/proc" && mounted+=("$root/proc")
mount -t sysfs sys "$root/sys" && mounted+=("$root/sys")
mount -t devpts -o newinstance,ptmxmode=0666 devpts "$root/dev/pts" && mounted+=("$root/dev/pts")
mount -t tmpfs tmpfs "$root/dev/shm" && mounted+=("$root/dev/shm")

git clone -q "$repo" "$root/root/tessark"
status=0
for t in "${targets[@]}"; do
  echo "fresh machine: make $t (log: $out/make-$t.log)"
  start=$(date +%s)
  if chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
       sh -c "cd /root/tessark && make $t JOBS=${JOBS:-6}" >"$out/make-$t.log" 2>&1; then
    echo "  passed in $(( $(date +%s) - start )) s"
  else
    echo "  FAILED after $(( $(date +%s) - start )) s; the end of its log:"
    tail -40 "$out/make-$t.log"
    status=1
    break
  fi
done
exit $status
