"""A catalogue made on a local Dask cluster of two worker processes equals
the host's `info --json -r` over the same tree."""

import os
import shutil

import pytest

distributed = pytest.importorskip("distributed")
pytest.importorskip("dask.bag")

import tessark.dask
from conftest import host_json


def make_tree(root, sample, corpus, count):
    files = []
    for i in range(count):
        sub = root / f"d{i % 7}"
        sub.mkdir(exist_ok=True)
        src = corpus[i % len(corpus)] if corpus and i % 3 == 0 else sample
        dst = sub / f"img{i:04d}.jpg"
        shutil.copyfile(src, dst)
        files.append(dst)
    (root / "d0" / "broken.jpg").write_bytes(b"\xff\xd8\xff\xe1\x00")  # cut short
    (root / "notes.txt").write_text("not an image")
    return files


def test_local_cluster_catalogue_equals_host(cli, sample, tmp_path, request):
    try:
        corpus = request.getfixturevalue("corpus_files")
    except pytest.skip.Exception:
        corpus = []
    root = tmp_path / "tree"
    root.mkdir()
    make_tree(root, sample, corpus, 2000)

    expected = sorted(host_json(cli, "-r", str(root)), key=lambda r: r["file"])
    with distributed.LocalCluster(n_workers=2, threads_per_worker=2, processes=True,
                                  host="127.0.0.1", dashboard_address=None,
                                  protocol="tcp") as cluster, \
            distributed.Client(cluster, timeout=60) as client:
        bag = tessark.dask.catalog([str(root)], blocksize=250)
        future = client.compute(bag)
        records = future.result(timeout=240)
    got = sorted(records, key=lambda r: r["file"])
    assert [r["file"] for r in got] == [r["file"] for r in expected]
    assert got == expected
