#!/usr/bin/env bash
# Installs the Debian packages the project needs, skipping those already there.
#   scripts/setup.sh          build and run: compiler, CMake, libraries
#   scripts/setup.sh --test   also the test tools and the peers used as oracles
# As root it installs; otherwise it prints the one command to run and fails.
set -euo pipefail

pkgs=(g++ make cmake pkg-config libturbojpeg0-dev libicu-dev nlohmann-json3-dev libcli11-dev)
if [[ "${1:-}" == "--test" ]]; then
  pkgs+=(googletest libgtest-dev libgmock-dev clang libclang-rt-14-dev
         exiv2 libimage-exiftool-perl libjpeg-turbo-progs python3)
fi
if [[ "${1:-}" == "--bench" ]]; then
  pkgs+=(libbenchmark-dev libexif-dev libexiv2-dev valgrind strace)
fi

missing=()
for p in "${pkgs[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -ne 0 ]]; then
  echo "Missing packages. Install them with:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
if ! apt-get install -y --no-install-recommends "${missing[@]}"; then
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi
