#!/usr/bin/env bash
# Checks the exports of the built shared libraries against the symbols file
# that records the ABI (debian/libtessark1.symbols, dpkg's format: one
# "soname package #MINVER#" line per library, then one line per symbol with
# the first version that exported it). A listed symbol that is no longer
# exported (removed, or its parameters changed) or an export that is not
# listed fails, with the lines to fix. Also checks that the package name
# carries the soname's major number and that debian/changelog has an entry
# for the project's version, so packages always carry that version.
# usage: check-abi.sh VERSION SYMBOLS_FILE CHANGELOG LIBRARY...
set -euo pipefail
version=$1 symbols=$2 changelog=$3
shift 3

fail=0
say() { echo "$@" >&2; }

top=$(sed -n '1s/^[^ ]* (\([^)]*\)).*/\1/p' "$changelog")
if [[ $top != "$version" ]]; then
  say "$changelog: the newest entry is for $top, the project is at $version."
  say "  Add an entry for $version on top (say whether the ABI changed); the packages take their version from it."
  fail=1
fi

# Exports as the symbols file writes them: C names as they are, C++ names
# demangled under the (c++) tag, each with @Base (the libraries carry no
# symbol versions).
exports() {
  nm -D --defined-only "$1" | awk '{print $3}' | while read -r sym; do
    if [[ $sym == _Z* ]]; then
      printf '(c++)"%s@Base"\n' "$(c++filt "$sym")"
    else
      printf '%s@Base\n' "$sym"
    fi
  done | LC_ALL=C sort
}

# The symbols recorded for one soname, without their versions.
recorded() {
  awk -v so="$1" '
    /^#/ || /^\*/ || /^\|/ { next }
    /^[^ ]/ { lib = $1; next }
    lib == so {
      line = $0; sub(/^ +/, "", line)
      # A quoted name may hold spaces: it ends at its closing quote.
      if (match(line, /^(\([^)]*\))?"[^"]*"/)) print substr(line, 1, RLENGTH)
      else { split(line, f, " "); print f[1] }
    }' "$symbols" | LC_ALL=C sort
}

for lib in "$@"; do
  soname=$(objdump -p "$lib" | awk '$1 == "SONAME" {print $2}')
  header=$(awk -v so="$soname" '$1 == so {print $2}' "$symbols")
  if [[ -z $header ]]; then
    say "$symbols: no section for $soname. Add one: '$soname libtessark${soname##*.so.} #MINVER#' and its symbols."
    fail=1
    continue
  fi
  if [[ $header != "libtessark${soname##*.so.}" ]]; then
    say "$symbols: $soname belongs to package $header; a library of soname major ${soname##*.so.} goes in libtessark${soname##*.so.} (see the README on bumping the soname)."
    fail=1
  fi
  added=$(comm -23 <(exports "$lib") <(recorded "$soname"))
  gone=$(comm -13 <(exports "$lib") <(recorded "$soname"))
  if [[ -n $added ]]; then
    say "$soname exports symbols that $symbols does not list. If they are meant to be exported"
    say "(documented in a public header), add these lines to its $soname section:"
    while read -r s; do say " $s $version"; done <<<"$added"
    fail=1
  fi
  if [[ -n $gone ]]; then
    say "$soname no longer exports symbols that $symbols lists:"
    while read -r s; do say "  $s"; done <<<"$gone"
    say "Programs linked against $soname call them: removing an export or changing its parameters"
    say "breaks the ABI. Restore them, or bump the soname (see the README) and start a new list."
    fail=1
  fi
done
exit $fail
