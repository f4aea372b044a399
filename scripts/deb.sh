#!/usr/bin/env bash
# Builds the Debian packages of the working tree with the Debian tools
# (dpkg-buildpackage over debian/) into OUT, then lints them:
#   libtessark1       the three shared libraries
#   libtessark-dev    headers, tessark.pc, the CMake package, the .so links
#   tessark           the host with its man page and completion
#   python3-tessark   the Python module, when the tree builds one
# (and the debug symbols of each in OUT/dbgsym/). The tree is copied first, so
# the working tree is left as it was and uncommitted changes are packaged.
# Fails when the build, the ABI check or lintian (any error) fails.
# usage: scripts/deb.sh [OUT]      (default OUT: build-deb in the tree)
#   JOBS   parallel build jobs (default 6)
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-$src/build-deb}")
jobs=${JOBS:-6}
version=$(sed -n 's/^project(Tessark VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
[[ -n $version ]] || { echo "no project() version in $src/CMakeLists.txt" >&2; exit 1; }

work=$out/src/tessark-$version
rm -rf "$out/src" "$out/probe"
rm -rf "$out/dbgsym"
rm -f "$out"/*.deb "$out"/*.changes "$out"/*.buildinfo "$out"/lintian.txt
mkdir -p "$work" "$out/dbgsym"

# The files git knows of (tracked, or new and not ignored) as they are now.
if git -C "$src" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$src" && git ls-files -z -co --exclude-standard |
     while IFS= read -r -d '' f; do [[ -e $f || -L $f ]] && printf '%s\0' "$f"; done) |
    tar -C "$src" --null -T - -cf - | tar -C "$work" -xf -
else
  tar -C "$src" --exclude='./build' --exclude='./build-*' -cf - . | tar -C "$work" -xf -
fi

# python3-tessark exists once the tree installs a python component.
profiles=nocheck
cmake -S "$work" -B "$out/probe" -DTESSARK_TESTS=OFF >"$out/probe.log" 2>&1 ||
  { cat "$out/probe.log" >&2; exit 1; }
if ! grep -qx python "$out/probe/install-components.txt"; then
  profiles+=,nopython
  echo "deb: the tree installs no python component: python3-tessark is not built"
fi
rm -rf "$out/probe" "$out/probe.log"

(cd "$work" && DEB_BUILD_OPTIONS="nocheck parallel=$jobs" dpkg-buildpackage -b -us -uc -P"$profiles")
# The debug symbols apart, so that OUT/*.deb is what a user installs.
mv "$out"/src/*-dbgsym_*.*deb "$out"/dbgsym/ 2>/dev/null || true
mv "$out"/src/*.deb "$out"/src/*.changes "$out"/src/*.buildinfo "$out"/
rm -rf "$out/src"

lintian --fail-on error --display-info "$out"/*.deb | tee "$out/lintian.txt"
echo "deb: packages in $out:"
ls "$out"/*.deb
