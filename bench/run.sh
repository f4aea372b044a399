#!/usr/bin/env bash
# The whole benchmark in one command: the side-by-side table of the cost per
# file with its ratios to the I/O floor and the peers' agreement, then the
# system calls, instructions and peak memory per file, then the hot paths.
#
#   bench/run.sh BUILD_DIR [file or directory ...]
# Without inputs the corpus is 2000 sample images; BENCH_FILES, BENCH_ROUNDS
# and BENCH_COUNT_FILES change the file count, the timed rounds and the N of
# the counting runs; BENCH_OPTS adds tessark_bench options to every run
# (for example "--profile-factor 4.8"); BENCH_STARTUP_BEFORE names an older
# tessark program to time beside this build's in the start-up figures.
set -euo pipefail
build=${1:?usage: bench/run.sh BUILD_DIR [inputs ...]}
shift
here=$(cd "$(dirname "$0")" && pwd)
read -r -a opts <<<"${BENCH_OPTS:-}"

echo "machine: $(nproc) CPUs, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1), Linux $(uname -r)"
echo
"$build/bin/tessark_bench" "${opts[@]}" --files "${BENCH_FILES:-2000}" --rounds "${BENCH_ROUNDS:-11}" "$@"
echo
"$here/counts.sh" "$build" "${BENCH_COUNT_FILES:-500}" "$@"
echo
python3 "$here/transforms.py" "$build"
echo
# rotate --auto over 1,000 photos in place beside jhead -autorot and exiftran -ai.
python3 "$here/auto_batch.py" "$build"
if [[ -x "$build/bin/tessark_hot_paths" ]]; then
  echo
  "$build/bin/tessark_hot_paths" --benchmark_min_time=0.05
fi
echo
# One process for one file: the host's start-up beside a libexif program,
# jhead and exiv2.
python3 "$here/startup.py" "$build" ${BENCH_STARTUP_BEFORE:+--before "$BENCH_STARTUP_BEFORE"}
echo
# Whole-process figures of the host beside jhead, exiv2 and exiftool.
"$here/host.sh" "$build" "${BENCH_HOST_FILES:-200000}"
# The per-file cost of a HEIC and a DNG beside exiv2 and exiftool.
echo
"$here/containers.sh" "$build"
echo
# -j 1 to -j CORES on one tree of distinct files.
"$here/scaling.sh" "$build" "${BENCH_SCALING_FILES:-200000}"
# Python's read beside the host doing the same work, when the module is built.
if compgen -G "$build/python/tessark/_tessark*.so" >/dev/null; then
  echo
  python=$(sed -n 's/^Python3_EXECUTABLE:FILEPATH=//p' "$build/CMakeCache.txt")
  "${python:-python3}" "$here/python_read.py" "$build" "${BENCH_FILES:-2000}"
  # Catalogues of a tree, local and over HTTP from nginx on 127.0.0.1, by 4
  # Dask workers beside a plain loop and the host's -j 4.
  if command -v nginx >/dev/null || [[ -x /usr/sbin/nginx ]]; then
    echo
    "${python:-python3}" "$here/catalog.py" "$build" "${BENCH_CATALOG_FILES:-20000}" "${BENCH_CATALOG_ROUNDS:-3}"
  fi
fi
