#!/usr/bin/env bash
# Installs the Debian packages the project needs, skipping those already there.
#   scripts/setup.sh          build and run: compiler, CMake, libraries
#   scripts/setup.sh --test   also the test tools and the peers used as oracles
#   scripts/setup.sh --bench  also the benchmark library and its peers
#   scripts/setup.sh --deb    also the Debian packaging tools (make deb)
# As root it installs; otherwise it prints the one command to run and fails.
set -euo pipefail

# The default build configures the test suite too, so GoogleTest belongs to
# the base set: `make demo` on a fresh machine must configure.
pkgs=(g++ make cmake pkg-config libturbojpeg0-dev libicu-dev zlib1g-dev nlohmann-json3-dev libcli11-dev
      googletest libgtest-dev libgmock-dev)
# Building and linting the Debian packages (make deb), and the Python
# module's build dependencies that debian/control names.
deb_pkgs=(build-essential dpkg-dev debhelper dh-python python3-dev pybind11-dev lintian)
case "${1:-}" in
  "") ;;
  --test)
    # locales: the locale sources localedef needs to build the decimal-comma
    # locales of the tests; tzdata: the named zones the tests switch to.
    pkgs+=(clang libclang-rt-14-dev exiv2 libimage-exiftool-perl libjpeg-turbo-progs python3
           locales tzdata)
    # The report page is opened in a real browser, driven through WebDriver.
    pkgs+=(chromium chromium-driver)
    # Outside tools that make HEIC, AVIF, WebP, PNG and TIFF images for the
    # comparison of other containers with exiftool.
    pkgs+=(libheif-examples webp imagemagick)
    # rotate --auto on the corpus beside jhead -autorot.
    pkgs+=(jhead)
    # The Python module (pybind11) and its tests, the Dask catalogue among them.
    pkgs+=(python3-dev pybind11-dev python3-pytest python3-dask python3-distributed python3-fsspec)
    # The catalogue over HTTP: fsspec's HTTP file system (aiohttp, requests),
    # its typed table (pandas), a real web server on 127.0.0.1 (nginx, with
    # strace to count the bytes the host reads beside it), and
    # the pip route of a clone into a virtual environment (venv, pip, build).
    pkgs+=(python3-aiohttp python3-requests python3-pandas nginx strace python3-venv python3-pip python3-build)
    # debootstrap: the package install test's fresh Debian root.
    pkgs+=("${deb_pkgs[@]}" debootstrap) ;;
  --bench)
    pkgs+=(libbenchmark-dev libexif-dev libexiv2-dev valgrind strace jhead exiv2 libimage-exiftool-perl)
    # rotate --auto over a batch beside jhead -autorot (which runs jpegtran) and exiftran -ai.
    pkgs+=(exiftran libjpeg-turbo-progs)
    # The catalogue figures: Dask, fsspec over HTTP, nginx.
    pkgs+=(python3-dask python3-distributed python3-fsspec python3-aiohttp python3-requests python3-pandas nginx)
    # The HEIC and DNG of the per-file container figures are made with these.
    pkgs+=(libheif-examples imagemagick) ;;
  --deb)
    pkgs+=("${deb_pkgs[@]}") ;;
  *)
    echo "usage: $0 [--test|--bench|--deb]" >&2
    exit 2 ;;
esac

missing=()
for p in "${pkgs[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -ne 0 ]]; then
  # A machine whose package lists are empty or stale knows none of them yet.
  update=
  for p in "${missing[@]}"; do
    if [[ -z $(apt-cache policy "$p" 2>/dev/null | awk '/Candidate:/ && $2 != "(none)" {print $2}') ]]; then
      update="sudo apt-get update && "
      break
    fi
  done
  echo "Missing packages. Install them with:" >&2
  echo "  ${update}sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# Fresh machines often have empty or outdated package lists: refresh them
# only when the install cannot go through without.
if ! apt-get install -y --no-install-recommends "${missing[@]}"; then
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi
