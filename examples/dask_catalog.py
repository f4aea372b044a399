#!/usr/bin/env python3
"""Builds a catalogue of a photo tree (local or in object storage) as JSON
Lines, on a Dask cluster: one line per image, as `tessark info --json -r`
prints them, in file order.

    dask_catalog.py ~/Pictures catalog.jsonl                  # a local cluster
    dask_catalog.py s3://bucket/photos out.jsonl --scheduler tcp://10.0.0.5:8786

Needs the tessark Python module on PYTHONPATH (see the README) and Debian's
python3-dask, python3-distributed and python3-fsspec (plus the fsspec
backend of the object store, e.g. s3fs, on every worker).
"""
import argparse
import json
import sys

import distributed

import tessark.dask


def main(argv=None) -> int:
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("source", nargs="+", help="directories, files, globs or URLs")
    p.add_argument("output", help="the JSON Lines file to write ('-' for standard output)")
    p.add_argument("--scheduler", help="address of a running scheduler; default: a local cluster")
    p.add_argument("--workers", type=int, default=2, help="worker processes of the local cluster")
    p.add_argument("--blocksize", type=int, default=256, help="files per task")
    a = p.parse_args(argv)

    if a.scheduler:
        client = distributed.Client(a.scheduler)
    else:
        cluster = distributed.LocalCluster(n_workers=a.workers, processes=True, host="127.0.0.1",
                                           dashboard_address=None)
        client = distributed.Client(cluster)
    with client:
        records = client.compute(tessark.dask.catalog(a.source, blocksize=a.blocksize)).result()
    out = sys.stdout if a.output == "-" else open(a.output, "w", encoding="utf-8", errors="backslashreplace")
    with out:
        for r in records:
            out.write(json.dumps(r, ensure_ascii=False, separators=(",", ":")) + "\n")
    failed = sum(1 for r in records if "error" in r)
    print(f"{len(records)} files, {failed} failed", file=sys.stderr)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
