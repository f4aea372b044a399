#!/usr/bin/env bash
# How `tessark info --json -r -j N` scales with N, against what the machine
# gives: for N = 1, 2, 4, 8 and every processor, one process of -j N and N
# separate processes of -j 1 (each on its share of the folders, so that
# nothing is shared inside a process) run in turn over one tree of distinct
# camera-like files (tessark_photo_tree: every file its own inode, as in a
# photo library, a few without Exif data and a few cut short), three rounds
# each, the fastest of each counting. Printed beside each: the CPU seconds,
# the speed-up over -j 1, the ratio of -j N to the N processes (the goal:
# >= 0.9), the CPU per file against -j 1 (the goal: <= 1.2) and the load
# average. With BENCH_SCALING_LOAD=1 the same runs are made again beside as
# many busy loops as processors (a machine loaded by other work).
#   bench/scaling.sh BUILD_DIR [FILES]      (default 200000 files)
set -euo pipefail
build=${1:?usage: bench/scaling.sh BUILD_DIR [FILES]}
files=${2:-${BENCH_SCALING_FILES:-200000}}
tessark=$build/bin/tessark
tree_maker=$build/bin/tessark_photo_tree
cores=$(nproc)
work=$(mktemp -d "${TMPDIR:-/tmp}/tessark-scaling.XXXXXX")
loaders=()
cleanup() {
  local p
  for p in "${loaders[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

"$tree_maker" "$work/tree" "$files" > /dev/null
"$tessark" info --json -q -r -j "$cores" "$work/tree" > /dev/null 2>&1 || true  # warm the page cache
mapfile -t dirs < <(find "$work/tree" -mindepth 1 -maxdepth 1 -type d | sort)

# Prints the wall, user and system seconds of one run of the command (the
# whole process and every child it waits for).
timed() {
  local t
  t=$( { TIMEFORMAT='%R %U %S'; time "$@" > /dev/null 2>&1 || true; } 2>&1 )
  echo "$t"
}

# N processes of -j 1 at once, each on its share of the folders.
separate_processes() {
  local n=$1 p d share
  for ((p = 0; p < n; p++)); do
    share=()
    for ((d = p; d < ${#dirs[@]}; d += n)); do share+=("${dirs[$d]}"); done
    [[ ${#share[@]} -gt 0 ]] && { "$tessark" info --json -q -r -j 1 "${share[@]}" || true; } &
  done
  wait
}

# Keeps the fastest of the runs given as "wall user sys" lines.
fastest() { sort -n -k1,1 | head -1; }

jobs_list="1 2 4 8"
[[ " $jobs_list " == *" $cores "* ]] || jobs_list+=" $cores"

measure() {
  local label=$1 j round one_cpu="" single="" a b wall user sys pwall puser psys load
  echo "scaling ($label): tessark info --json -r, $files distinct files, $cores CPUs, best of 3 rounds"
  printf '%-4s %9s %10s %8s %9s | %9s %8s | %9s %9s %s\n' "N" "-j N s" "files/s" "CPU s" "speed-up" \
    "N procs s" "CPU s" "-j/procs" "CPU/file" "load average"
  for j in $jobs_list; do
    a=""; b=""
    for round in 1 2 3; do
      a+="$(timed "$tessark" info --json -q -r -j "$j" "$work/tree")"$'\n'
      b+="$(timed separate_processes "$j")"$'\n'
    done
    read -r wall user sys <<<"$(printf '%s' "$a" | fastest)"
    read -r pwall puser psys <<<"$(printf '%s' "$b" | fastest)"
    load=$(cut -d' ' -f1-3 /proc/loadavg)
    [[ -z $single ]] && { single=$wall; one_cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }'); }
    awk -v j="$j" -v w="$wall" -v u="$user" -v s="$sys" -v f="$files" -v one="$single" -v pw="$pwall" \
      -v pu="$puser" -v ps="$psys" -v oc="$one_cpu" -v l="$load" 'BEGIN {
        printf "%-4s %9.2f %10d %8.2f %8.2fx | %9.2f %8.2f | %9.2f %9.2f %s\n",
               j, w, f / w, u + s, one / w, pw, pu + ps, pw / w, (u + s) / oc, l }'
  done
  echo "(-j/procs: the N separate -j 1 processes' wall time over -j N's, the goal >= 0.9;"
  echo " CPU/file: -j N's CPU over -j 1's, the goal <= 1.2)"
}

measure "as the machine is"
if [[ ${BENCH_SCALING_LOAD:-0} == 1 ]]; then
  for ((p = 0; p < cores; p++)); do
    (while :; do :; done) &
    loaders+=($!)
  done
  measure "beside $cores busy loops"
fi
