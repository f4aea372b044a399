#!/bin/sh
# Fails when an archive of a layer below the exports refers to an exported
# tsk function: internal code calls the layers' own functions, so that each
# failure is reported once, at one level.
status=0
for archive in "$@"; do
  calls=$(nm -u -C "$archive" | awk '$1 == "U" && $2 ~ /^tsk[A-Z]/ { print $2 }' | sort -u)
  if [ -n "$calls" ]; then
    echo "$archive calls exports:" $calls
    status=1
  fi
done
exit $status
