#!/usr/bin/env bash
# How `tessark info --json -r -j N` scales with N: whole-process files per
# second over one tree of distinct camera-like files (tessark_photo_tree:
# every file its own inode, as in a photo library, a few without Exif data
# and a few cut short), for N = 1, 2, 4, 8 and every processor, with the
# CPU time the run took, its speed-up over -j 1 and the goal
# (-j CORES >= 0.7 x CORES x the -j 1 rate). Each N runs three times, the
# fastest counts; the load average is printed beside each, since on a shared
# machine the other work decides what is left.
#   bench/scaling.sh BUILD_DIR [FILES]      (default 200000 files)
set -euo pipefail
build=${1:?usage: bench/scaling.sh BUILD_DIR [FILES]}
files=${2:-${BENCH_SCALING_FILES:-200000}}
tessark=$build/bin/tessark
tree_maker=$build/bin/tessark_photo_tree
cores=$(nproc)
work=$(mktemp -d "${TMPDIR:-/tmp}/tessark-scaling.XXXXXX")
trap 'rm -rf "$work"' EXIT

"$tree_maker" "$work/tree" "$files" > /dev/null
"$tessark" info --json -q -r -j "$cores" "$work/tree" > /dev/null 2>&1 || true  # warm the page cache

# Runs the command three times and prints the wall, user and system seconds
# of the fastest run (the whole process and every child it waits for).
best_of_three() {
  local best="" t wall user sys round
  for round in 1 2 3; do
    t=$( { TIMEFORMAT='%R %U %S'; time "$@" > /dev/null 2>&1 || true; } 2>&1 )
    read -r wall user sys <<<"$t"
    if [[ -z $best ]] || awk -v a="$wall" -v b="${best%% *}" 'BEGIN { exit !(a < b) }'; then
      best="$wall $user $sys"
    fi
  done
  echo "$best"
}

# CORES processes of -j 1 at once, each on its share of the folders.
separate_processes() {
  local p d share
  for ((p = 0; p < cores; p++)); do
    share=()
    for ((d = p; d < ${#dirs[@]}; d += cores)); do share+=("${dirs[$d]}"); done
    [[ ${#share[@]} -gt 0 ]] && { "$tessark" info --json -q -r -j 1 "${share[@]}" || true; } &
  done
  wait
}

jobs_list="1 2 4 8"
[[ " $jobs_list " == *" $cores "* ]] || jobs_list+=" $cores"
echo "scaling: tessark info --json -r -j N, $files distinct files, $cores CPUs, best of 3"
printf '%-6s %10s %12s %10s %9s %11s %s\n' "-j" "wall s" "files/s" "CPU s" "speed-up" "efficiency" "load average"
single=0
at_cores=0
for j in $jobs_list; do
  read -r wall user sys <<<"$(best_of_three "$tessark" info --json -q -r -j "$j" "$work/tree")"
  load=$(cut -d' ' -f1 /proc/loadavg)
  rate=$(awk -v f="$files" -v w="$wall" 'BEGIN { printf "%.0f", f / w }')
  [[ $j -eq 1 ]] && single=$rate
  [[ $j -eq $cores ]] && at_cores=$rate
  awk -v j="$j" -v w="$wall" -v r="$rate" -v u="$user" -v s="$sys" -v one="$single" -v l="$load" \
    'BEGIN { printf "%-6s %10.2f %12d %10.2f %8.2fx %10.0f%% %s\n", j, w, r, u + s, r / one, 100 * r / (one * j), l }'
done
# The same work as CORES processes of -j 1, each on its share of the
# folders: what the machine gives when nothing is shared within a process.
# -j CORES near this row means the threads of one process cost no more than
# separate processes; far below it, something in the process is shared.
mapfile -t dirs < <(find "$work/tree" -mindepth 1 -maxdepth 1 -type d | sort)
read -r wall user sys <<<"$(best_of_three separate_processes)"
load=$(cut -d' ' -f1 /proc/loadavg)
awk -v c="$cores" -v w="$wall" -v f="$files" -v u="$user" -v s="$sys" -v one="$single" -v l="$load" \
  'BEGIN { r = f / w; printf "%-6s %10.2f %12d %10.2f %8.2fx %10.0f%% %s\n", c "p", w, r, u + s, r / one, 100 * r / (one * c), l }'
echo "(${cores}p: $cores separate processes of -j 1, each on 1/$cores of the folders)"
awk -v c="$cores" -v one="$single" -v r="$at_cores" 'BEGIN {
  goal = 0.7 * c * one
  printf "goal: -j %d >= 0.7 x %d x %d = %.0f files/s; measured %d files/s (%.2f x cores x single): %s\n",
         c, c, one, goal, r, r / (c * one), (r >= goal ? "met" : "not met") }'
