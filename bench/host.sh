#!/usr/bin/env bash
# Whole-process figures of the tessark host beside jhead, exiv2 and exiftool,
# in one run on one tree: files per second of `tessark info --json -r` on one
# thread and on all, and of each peer over the same files (the start-up of
# one process for one file is bench/startup.py's).
#   bench/host.sh BUILD_DIR [FILES]      (default 200000 files)
# The tree is made of hard links to the camera files in ../shared/corpus (or
# to the project's sample image), so it costs no disk space; the files are
# read from the page cache, as the headers of a photo library that was looked
# at before are.
set -euo pipefail
build=${1:?usage: bench/host.sh BUILD_DIR [FILES]}
files=${2:-${BENCH_HOST_FILES:-200000}}
tessark=$build/bin/tessark
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tessark-host-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

sources=()
for f in "$here"/../../shared/corpus/*.jpg; do [[ -f $f ]] && sources+=("$f"); done
if [[ ${#sources[@]} -eq 0 ]]; then
  "$tessark" sample "$work/sample.jpg"
  sources=("$work/sample.jpg")
fi
# Private copies, so that the links share nothing with the originals' holders.
mkdir -p "$work/src" "$work/tree"
for i in "${!sources[@]}"; do cp "${sources[$i]}" "$work/src/$i.jpg"; done
n=${#sources[@]}
per_dir=1000
for ((d = 0; d * per_dir < files; d++)); do
  mkdir "$work/tree/$d"
  for ((i = 0; i < per_dir && d * per_dir + i < files; i++)); do
    ln "$work/src/$(( (d * per_dir + i) % n )).jpg" "$work/tree/$d/$i.jpg"
  done
done

now() { date +%s.%N; }
# rate LABEL FILES COMMAND...: runs the command once (output discarded) and
# prints files per second.
rate() {
  local label=$1 count=$2 start end
  shift 2
  start=$(now)
  "$@" > /dev/null 2>&1 || true
  end=$(now)
  awk -v l="$label" -v c="$count" -v s="$start" -v e="$end" \
    'BEGIN { t = e - s; printf "%-44s %8d files %8.2f s %10.0f files/s\n", l, c, t, c / t }'
}
subset() {  # the first N files of the tree, as a list
  find "$work/tree" -name '*.jpg' | sort | head -n "$1" > "$work/list.$1"
  echo "$work/list.$1"
}

cores=$(nproc)
echo "host: $files files ($n distinct camera files, hard links), $cores CPUs"
"$tessark" info --json -r -j 1 "$work/tree" > /dev/null 2>&1 || true  # warm the page cache
rate "tessark info --json -r -j 1" "$files" "$tessark" info --json -r -j 1 "$work/tree"
rate "tessark info --json -r -j $cores" "$files" "$tessark" info --json -r -j "$cores" "$work/tree"
rate "tessark info --csv -r -j 1" "$files" "$tessark" info --csv -r -j 1 "$work/tree"
if command -v jhead > /dev/null; then
  rate "jhead (xargs, one process at a time)" "$files" sh -c "find '$work/tree' -name '*.jpg' -print0 | xargs -0 jhead"
fi
if command -v exiv2 > /dev/null; then
  m=$(( files < 20000 ? files : 20000 ))
  l=$(subset "$m")
  rate "exiv2 -pa (xargs)" "$m" sh -c "xargs -d '\n' exiv2 -pa < '$l'"
fi
if command -v exiftool > /dev/null; then
  m=$(( files < 2000 ? files : 2000 ))
  l=$(subset "$m")
  rate "exiftool -j -fast (one process)" "$m" sh -c "exiftool -j -fast -@ '$l'"
fi

