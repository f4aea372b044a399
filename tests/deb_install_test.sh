#!/usr/bin/env bash
# Builds the Debian packages of the source tree (scripts/deb.sh, which also
# fails on lintian errors), installs them with apt into a fresh Debian 12
# root, and checks there what a user would do: the host writes and reads a
# sample image, the example application builds against the -dev package with
# pkg-config and with CMake and runs, the Python module imports. Then purges
# them and checks that no file of theirs, nor any other new file, is left.
#
# The base root (debootstrap, plus the compilers the test uses and whatever
# the packages depend on) is made once and kept in BUILD_DIR/deb-root (or
# $TESSARK_DEB_ROOT_CACHE); each run works on a copy.
# Exit status 77 (skipped) when this machine cannot run it: not root, no
# debootstrap or Debian package tools, no mirror, or a sanitized build tree
# (ASan or TSan).
# usage: deb_install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(realpath "$1") src=$(realpath "$2")
skip() { echo "skipped: $*"; exit 77; }

[[ $(id -u) -eq 0 ]] || skip "needs root"
for tool in debootstrap dpkg-buildpackage lintian chroot; do
  command -v "$tool" >/dev/null || skip "needs $tool"
done
# The packages are built from the sources with the packaging's own flags: a
# sanitized tree would only build the same packages again.
if grep -Eq '^TESSARK_(SANITIZE|TSAN):BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
  skip "sanitized build tree"
fi

out=$build/deb
JOBS=${JOBS:-4} "$src/scripts/deb.sh" "$out" >"$build/deb-build.log" 2>&1 ||
  { tail -60 "$build/deb-build.log"; echo "make deb failed (whole log: $build/deb-build.log)"; exit 1; }
grep -E '^[EW]: ' "$out/lintian.txt" || true
debs=("$out"/*.deb)
has_python=0
[[ -e $(echo "$out"/python3-tessark_*.deb) ]] && has_python=1

# The base: what the test runs, and what the packages depend on (so apt
# installs them without package lists or network).
deps=$(for d in "${debs[@]}"; do dpkg-deb -f "$d" Depends; done | tr ',' '\n' |
  sed 's/|.*//; s/(.*//; s/:any//; s/ //g' | grep -v -e '^$' -e '^libtessark' -e '^tessark$' | sort -u)
cache=${TESSARK_DEB_ROOT_CACHE:-$build/deb-root}
# shellcheck disable=SC2086
"$src/scripts/debian-root.sh" "$cache/base" g++ pkg-config cmake make $deps ||
  { rc=$?; [[ $rc -eq 77 ]] && skip "no Debian root can be made here"; exit $rc; }

work=$(mktemp -d "$build/deb-test.XXXXXX")
root=$work/root
cleanup() {
  umount "$root/dev/pts" 2>/dev/null || true
  umount "$root/proc" 2>/dev/null || true
  if grep -q " $work/" /proc/mounts; then echo "left $work: still mounted" >&2; else rm -rf "$work"; fi
}
trap cleanup EXIT
mkdir "$root"
cp -a "$cache/base/." "$root/"
mount -t proc proc "$root/proc" 2>/dev/null || true
mount -t devpts -o newinstance devpts "$root/dev/pts" 2>/dev/null || true
in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C.UTF-8 "$@"; }

# What is there before, less the places apt, dpkg and the test itself write.
snapshot() {
  (cd "$root" && find . -xdev \( -path ./proc -o -path ./tmp -o -path ./var/lib/dpkg -o -path ./var/lib/apt \
      -o -path ./var/cache -o -path ./var/log -o -path ./root \) -prune -o -print | LC_ALL=C sort)
}
before=$work/before
snapshot >"$before"

mkdir -p "$root/tmp/debs" "$root/tmp/example"
cp "${debs[@]}" "$root/tmp/debs/"
cp "$src/examples/CMakeLists.txt" "$src/examples/exif_dump.cpp" "$root/tmp/example/"
in_root sh -c 'apt-get install -y /tmp/debs/*.deb' >"$build/deb-install.log" 2>&1 ||
  { cat "$build/deb-install.log"; echo "apt-get install of the packages failed"; exit 1; }

in_root sh -euc '
  cd /tmp
  tessark sample x.jpg
  tessark info x.jpg | grep -q .
  tessark info --json x.jpg | grep -q "\"file\""
  # What the host loads on first use is there: TurboJPEG for a transform,
  # ICU for a date text in the locale of the table of texts (Chinese).
  tessark rotate x.jpg turned.jpg 90
  tessark info --json turned.jpg | grep -q "\"width\":240"
  LC_ALL=zh_CN.UTF-8 tessark info --json x.jpg | grep -q "2024年"
  # The example against the -dev package, with pkg-config and with CMake.
  g++ -std=c++17 -o exif_dump_pc example/exif_dump.cpp $(pkg-config --cflags --libs tessark)
  ./exif_dump_pc x.jpg | grep -q "make: "
  cmake -S example -B example-build >/dev/null
  cmake --build example-build >/dev/null
  example-build/exif_dump x.jpg | grep -q "make: "
  # The camera table comes with the library package, where the library
  # itself looks for it (/usr/share, an XDG data directory): the host reads
  # that file, not one of its own.
  dpkg -S /usr/share/tessark/Camera.dat | grep -Eq "^libtessark1(:[a-z0-9]+)?: "
  tessark factor 2>/dev/null | grep -q " /usr/share/tessark/Camera.dat (read)$"
  # Nothing in the packages needs a run path or LD_LIBRARY_PATH.
  if readelf -d /usr/bin/tessark ./exif_dump_pc | grep -E "RPATH|RUNPATH"; then exit 1; fi
' || { echo "the installed packages failed the checks above"; exit 1; }
# The packages whose code opens ICU and TurboJPEG on first use (the library,
# and the host that has the library's code in its program) depend on the
# packages holding those libraries, which no linker records.
for so in $(cat "$build/lazy-libraries.txt"); do
  owner=$(in_root dpkg -S "*/$so" | sed -n '1s/:.*//p')
  [[ -n $owner ]] || { echo "no package of the root holds $so"; exit 1; }
  for p in libtessark1 tessark; do
    depends=$(dpkg-deb -f "$(echo "$out/${p}_"*.deb)" Depends)
    grep -Eq "(^|, )$owner( |,|$)" <<<"$depends" ||
      { echo "$p does not depend on $owner, which holds $so (Depends: $depends)"; exit 1; }
  done
done
if [[ $has_python -eq 1 ]]; then
  in_root python3 -c 'import tessark' || { echo "the Python module does not import"; exit 1; }
fi

pkgs=$(for d in "${debs[@]}"; do dpkg-deb -f "$d" Package; done)
# shellcheck disable=SC2086
in_root apt-get purge -y $pkgs >>"$build/deb-install.log" 2>&1 ||
  { cat "$build/deb-install.log"; echo "apt-get purge failed"; exit 1; }
left=$(for d in "${debs[@]}"; do dpkg-deb -c "$d"; done | awk '{print $6}' | sed 's|^\./|/|' |
  while read -r f; do [[ $f != */ && ( -e $root$f || -L $root$f ) ]] && echo "$f"; done || true)
if [[ -n $left ]]; then echo "files of the packages left after purge:"; echo "$left"; exit 1; fi
new=$(comm -13 "$before" <(snapshot))
if [[ -n $new ]]; then echo "files left after purge that were not there before:"; echo "$new"; exit 1; fi
echo "deb install test passed: ${#debs[@]} packages installed, used and purged"
