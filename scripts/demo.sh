#!/usr/bin/env bash
# Shows what the tessark host does, on the project's own sample image:
#   scripts/demo.sh BUILD_DIR
# Everything is written to BUILD_DIR/demo/.
set -euo pipefail

build=${1:-build}
tessark=$build/bin/tessark
demo=$build/demo
if [[ ! -x $tessark ]]; then
  echo "demo: $tessark is missing; build first (make build)" >&2
  exit 1
fi
mkdir -p "$demo"

step() { printf '\n$ %s\n' "$*"; "$@"; }
hex() { od -An -tx1 -v | tr -d ' \n'; }

# Succeeds when the file starts with the JPEG start-of-image marker and ends with
# the end-of-image marker.
jpeg_ok() {
  [[ $(head -c 2 "$1" | hex) == ffd8 && $(tail -c 2 "$1" | hex) == ffd9 ]]
}

# Succeeds when the file is a RIFF WAVE file whose RIFF size accounts for exactly
# the file's length.
wave_ok() {
  local size riff
  size=$(wc -c < "$1")
  [[ $size -ge 12 && $(head -c 4 "$1") == RIFF && $(head -c 12 "$1" | tail -c 4) == WAVE ]] || return 1
  riff=$(head -c 8 "$1" | tail -c 4 | od -An -tu4 --endian=little | tr -d ' ')
  [[ $((riff + 8)) -eq $size ]]
}

"$tessark" --version
sample=$demo/sample.jpg
step "$tessark" sample "$sample"
step "$tessark" info "$sample"

step "$tessark" thumb "$sample" -o "$demo/thumbnail.jpg"
if ! jpeg_ok "$demo/thumbnail.jpg"; then
  echo "demo: $demo/thumbnail.jpg is not a JPEG file" >&2
  exit 1
fi
# djpeg (libjpeg-turbo-progs) decodes it for real when it is installed.
if command -v djpeg >/dev/null; then
  djpeg "$demo/thumbnail.jpg" > "$demo/thumbnail.ppm"
  echo "thumbnail: $(wc -c < "$demo/thumbnail.jpg") bytes, decodes as a JPEG of $(head -2 "$demo/thumbnail.ppm" | tail -1 | tr " " x) pixels"
else
  echo "thumbnail: $(wc -c < "$demo/thumbnail.jpg") bytes, JPEG start and end markers in place"
fi

step "$tessark" audio "$sample" -o "$demo/clip.wav"
if ! wave_ok "$demo/clip.wav"; then
  echo "demo: $demo/clip.wav is not a WAVE file" >&2
  exit 1
fi
echo "clip: $(wc -c < "$demo/clip.wav") bytes, RIFF/WAVE with a matching RIFF size"

printf '\nThe files are in %s/.\n' "$demo"
