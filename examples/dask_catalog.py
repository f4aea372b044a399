#!/usr/bin/env python3
"""Builds a catalogue of a photo tree (local, over HTTP or in object storage)
as JSON Lines on a Dask cluster: exactly the lines `tessark info --json -r`
prints, in its order, each file read by range (its metadata, not the photo).

    dask_catalog.py ~/Pictures catalog.jsonl                       # a local cluster on 127.0.0.1
    dask_catalog.py http://nas.lan/photos/ out.jsonl --scheduler tcp://HOST:8786
    dask_catalog.py ~/Pictures out.parquet --dataframe             # a typed table instead

A running cluster: start `dask-scheduler --host HOST` and on every machine
`dask-worker tcp://HOST:8786`. Every worker needs python3-tessark (the same
version and camera data as this client: the catalogue checks them first and
stops naming any worker that differs), python3-fsspec and python3-distributed,
plus python3-aiohttp and python3-requests for http:// URLs (or the fsspec
back end of the object store). A local cluster binds everything it starts
(scheduler, workers, their HTTP servers) only to --host (127.0.0.1 by
default); --dashboard ADDRESS:PORT puts the dashboard where you say.
"""
import argparse
import sys

import distributed

import tessark.dask


def main(argv=None) -> int:
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("source", nargs="+", help="directories, files or URLs (names are literal: no globs)")
    p.add_argument("output", help="the JSON Lines file to write (with --dataframe, a pandas pickle of the table)")
    p.add_argument("--scheduler", help="address of a running scheduler, tcp://HOST:8786; default: a local cluster")
    p.add_argument("--host", default="127.0.0.1", help="address the local cluster binds to")
    p.add_argument("--dashboard", help="address:port of the local cluster's dashboard (default: a free port on --host)")
    p.add_argument("--workers", type=int, default=2, help="worker processes of the local cluster")
    p.add_argument("--blocksize", type=int, default=256, help="files per task")
    p.add_argument("--dataframe", action="store_true", help="write the typed table (pandas) instead")
    a = p.parse_args(argv)

    cluster = None
    if a.scheduler:
        client = distributed.Client(a.scheduler)
    else:
        # Every listener on --host: the scheduler's and the workers' HTTP
        # servers bind all addresses unless given one (the dashboard on a
        # free port when --dashboard is not given).
        cluster = distributed.LocalCluster(n_workers=a.workers, processes=True, host=a.host, protocol="tcp",
                                           dashboard_address=a.dashboard or f"{a.host}:0",
                                           worker_dashboard_address=f"{a.host}:0")
        client = distributed.Client(cluster)
    try:
        tessark.dask.check_workers(client)
        if a.dataframe:
            frame = tessark.dask.to_dataframe(tessark.dask.catalog(a.source, blocksize=a.blocksize)).compute()
            frame.to_pickle(a.output)
            records, failed = len(frame), int(frame["error_code"].notna().sum())
        else:
            records, failed = tessark.dask.write_catalog(a.source, a.output, blocksize=a.blocksize, client=client)
    finally:
        client.close()
        if cluster is not None:
            cluster.close()
    print(f"{records} files, {failed} failed", file=sys.stderr)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
