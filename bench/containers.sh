#!/usr/bin/env bash
# Per-file cost of reading the Exif of a HEIC and of a DNG (and of the JPEG
# they were made from) with `tessark info --json`, beside `exiv2 -pa` and
# `exiftool -fast` on the same files, as whole processes:
#   - one process per file (start-up included, the mean of many runs);
#   - one process over many files (start-up spread over them): the host and
#     exiv2 take a list of N hard links to the file, exiftool a tenth of it.
#   bench/containers.sh BUILD_DIR [JPEG] [N]
# The HEIC and DNG are made by tests/tools/container_files.py from JPEG (a
# camera file beside the project, or the host's sample): pixels from
# ImageMagick and heif-enc, every tag of the JPEG copied in by exiftool, the
# DNG with a DNGVersion and an IFD1 JPEG thumbnail. Each row says whether
# the reader found the file's make (exiv2 0.27 reads the Exif of HEIF files
# only in some box layouts).
set -euo pipefail
build=${1:?usage: bench/containers.sh BUILD_DIR [JPEG] [N]}
here=$(cd "$(dirname "$0")" && pwd)
tessark=$build/bin/tessark
source=${2:-}
if [[ -z $source ]]; then
  for f in "$here"/../../shared/corpus/Canon_40D.jpg "$here"/../../shared/corpus/*.jpg; do
    [[ -f $f ]] && { source=$f; break; }
  done
fi
n=${3:-${BENCH_CONTAINER_FILES:-2000}}
for tool in exiftool convert heif-enc python3; do
  command -v "$tool" > /dev/null || { echo "containers: $tool not installed, left out"; exit 0; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/tessark-container-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

python3 "$here/../tests/tools/container_files.py" "$work/made" "$tessark" ${source:+"$source"} > /dev/null
stem=$(basename "${source:-tessark-sample.jpg}" .jpg)
declare -A file=([jpeg]="$work/made/jpeg/$stem.jpg" [heic]="$work/made/tagged/$stem.heic"
                 [dng]="$work/made/tagged/$stem.dng")

now() { date +%s.%N; }
# per_file COMMAND...: microseconds per call of COMMAND, the mean of $runs.
per_file() {
  local start end i
  "$@" > /dev/null 2>&1 || true  # first-call costs: page cache, loader
  start=$(now)
  for ((i = 0; i < runs; i++)); do "$@" > /dev/null 2>&1 || true; done
  end=$(now)
  awk -v s="$start" -v e="$end" -v r="$runs" 'BEGIN { printf "%.0f", (e - s) * 1e6 / r }'
}
# per_file_in_one LIST_COUNT COMMAND...: microseconds per file of one run.
per_file_in_one() {
  local count=$1 start end
  shift
  start=$(now)
  "$@" > /dev/null 2>&1 || true
  end=$(now)
  awk -v s="$start" -v e="$end" -v c="$count" 'BEGIN { printf "%.1f", (e - s) * 1e6 / c }'
}
finds() {  # finds READER FILE: whether the reader reads the camera's make
  local out
  case $1 in
    tessark) out=$("$tessark" info --json "$2" 2>/dev/null | python3 -c 'import json,sys; print(json.load(sys.stdin).get("make") or "")') ;;
    exiv2) out=$(exiv2 -g Exif.Image.Make -Pv "$2" 2>/dev/null) ;;
    exiftool) out=$(exiftool -s3 -Make "$2" 2>/dev/null) ;;
  esac
  [[ -n $out ]] && echo yes || echo "NO"
}

label=$(basename "${source:-tessark-sample.jpg}")
echo "containers: $label as JPEG, HEIC (heif-enc + exiftool) and DNG-like TIFF;" \
     "whole processes, microseconds per file"
printf '| %-5s | %-9s | %-17s | %-24s | %-10s |\n' file reader "1 process per file" "1 process, $n files" "reads Exif"
printf '|%s|%s|%s|%s|%s|\n' ------- ----------- ------------------- -------------------------- ------------
for kind in jpeg heic dng; do
  f=${file[$kind]}
  [[ -f $f ]] || { echo "| $kind | (not made: heif-enc cannot encode here) | | | |"; continue; }
  mkdir -p "$work/links/$kind"
  for ((i = 0; i < n; i++)); do ln "$f" "$work/links/$kind/$i.$kind"; done
  find "$work/links/$kind" -type f | sort > "$work/list.$kind"
  head -n $((n / 10)) "$work/list.$kind" > "$work/list10.$kind"
  "$tessark" info --json -j 1 "$work/links/$kind" > /dev/null 2>&1 || true  # warm the page cache
  runs=200
  one=$(per_file "$tessark" info --json "$f")
  many=$(per_file_in_one "$n" sh -c "xargs -d '\n' '$tessark' info --json -j 1 < '$work/list.$kind'")
  printf '| %-5s | %-9s | %17s | %24s | %-10s |\n' "$kind" tessark "$one" "$many" "$(finds tessark "$f")"
  if command -v exiv2 > /dev/null; then
    one=$(per_file exiv2 -pa "$f")
    many=$(per_file_in_one "$n" sh -c "xargs -d '\n' exiv2 -pa < '$work/list.$kind'")
    printf '| %-5s | %-9s | %17s | %24s | %-10s |\n' "$kind" exiv2 "$one" "$many" "$(finds exiv2 "$f")"
  fi
  runs=20
  one=$(per_file exiftool -fast -j "$f")
  many=$(per_file_in_one $((n / 10)) exiftool -fast -j -@ "$work/list10.$kind")
  printf '| %-5s | %-9s | %17s | %24s | %-10s |\n' "$kind" exiftool "$one" "$many ($((n / 10)) files)" "$(finds exiftool "$f")"
done

# In process: the library's own cost per file, without process start-up.
if [[ -x $build/bin/tessark_bench_containers ]]; then
  echo
  echo "in process (tessark_bench_containers): microseconds per file over $((n / 10)) links, median of 11 rounds"
  for kind in jpeg heic dng; do
    [[ -f $work/list10.$kind ]] || continue
    echo "$kind:"
    xargs -d '\n' "$build/bin/tessark_bench_containers" < "$work/list10.$kind" | sed 's/^/  /'
  done
fi
