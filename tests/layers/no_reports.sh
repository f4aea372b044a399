#!/bin/sh
# Fails when an archive of a layer that returns its failures refers to a
# report function: such a layer hands what went wrong up, and the export
# makes the one report.
status=0
for archive in "$@"; do
  calls=$(nm -u -C "$archive" | awk '$1 == "U"' | grep -E 'tsk::Report|c32SetDLLErrInfo' | sort -u)
  if [ -n "$calls" ]; then
    echo "$archive makes reports:" $calls
    status=1
  fi
done
exit $status
