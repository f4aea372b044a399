#!/usr/bin/env bash
# Per-file system calls (strace -c -f), user-space instructions (callgrind,
# counted inside the timed pass only) and peak memory of each reader of
# tessark_bench. Each reader runs alone over N and then 2N files of one
# corpus, and the difference is divided by
# N, so that process start-up, library loading and first-call set-up drop
# out and what is left is the cost of one more file.
#
#   bench/counts.sh BUILD_DIR [N] [file or directory ...]
# BENCH_OPTS holds further tessark_bench options for every run (for example
# "--profile-factor 4.8").
set -euo pipefail
build=${1:?usage: bench/counts.sh BUILD_DIR [N] [inputs ...]}
shift
n=${1:-500}
[[ $# -gt 0 ]] && shift
bench="$build/bin/tessark_bench"
read -r -a opts <<<"${BENCH_OPTS:-}"
work="${TMPDIR:-/tmp}/tessark-bench-counts"
dir=$("$bench" --prepare --files $((2 * n)) --work "$work" "$@")
readers=$("$bench" --list | awk '{print $1}')
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

have() { command -v "$1" >/dev/null 2>&1; }

# calls of one strace -c table: "total" or one syscall's name
calls() { awk -v name="$2" '$NF == name && $4 ~ /^[0-9]+$/ {print $4; found=1} END {if (!found) print 0}' "$1"; }
instructions() { sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$1"; }
rss() { sed -n 's/.*peak_rss_kib=\([0-9]*\).*/\1/p' "$1"; }
per_file() { awk -v a="$1" -v b="$2" -v n="$n" -v d="$3" 'BEGIN {printf "%.*f", d, (b - a) / n}'; }

printf 'per file, from runs over %d and %d files of %s\n\n' "$n" $((2 * n)) "$dir"
printf '%-14s %12s %16s %22s\n' reader syscalls "instructions" "peak RSS KiB (N, 2N)"
for r in $readers; do
  sys=- ins=- mem=-
  for k in 1 2; do
    "$bench" "${opts[@]}" --only "$r" --files $((k * n)) --rounds 1 "$dir" >"$tmp/$r.$k.out"
    if have strace; then
      strace -c -f -o "$tmp/$r.$k.strace" "$bench" "${opts[@]}" --only "$r" --files $((k * n)) --rounds 1 "$dir" >/dev/null
    fi
    if have valgrind; then
      valgrind --tool=callgrind --callgrind-out-file=/dev/null --toggle-collect='tsk::bench::TimedPass*' "$bench" "${opts[@]}" --only "$r" --files $((k * n)) \
        --rounds 1 "$dir" >/dev/null 2>"$tmp/$r.$k.cg"
    fi
  done
  if have strace; then
    sys=$(per_file "$(calls "$tmp/$r.1.strace" total)" "$(calls "$tmp/$r.2.strace" total)" 2)
  fi
  if have valgrind; then
    ins=$(per_file "$(instructions "$tmp/$r.1.cg")" "$(instructions "$tmp/$r.2.cg")" 0)
  fi
  mem="$(rss "$tmp/$r.1.out"), $(rss "$tmp/$r.2.out")"
  printf '%-14s %12s %16s %22s\n' "$r" "$sys" "$ins" "$mem"
done

if have strace; then
  for r in tessark tessark-texts; do
    printf '\n%s, system calls per file:' "$r"
    for s in $(awk 'NR > 2 && $NF != "total" && $NF != "syscall" && $4 ~ /^[0-9]+$/ {print $NF}' "$tmp/$r.2.strace"); do
      v=$(per_file "$(calls "$tmp/$r.1.strace" "$s")" "$(calls "$tmp/$r.2.strace" "$s")" 2)
      [[ "$v" != "0.00" ]] && printf ' %s %s' "$s" "$v"
    done
    printf '\n'
  done
fi
