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
                                  host="127.0.0.1", dashboard_address="127.0.0.1:0", worker_dashboard_address="127.0.0.1:0",
                                  protocol="tcp") as cluster, \
            distributed.Client(cluster, timeout=60) as client:
        bag = tessark.dask.catalog([str(root)], blocksize=250)
        future = client.compute(bag)
        records = future.result(timeout=240)
    got = sorted(records, key=lambda r: r["file"])
    assert [r["file"] for r in got] == [r["file"] for r in expected]
    assert got == expected


def start_worker(scheduler, name, env):
    """A worker process of its own, with the environment given."""
    import subprocess
    import sys
    return subprocess.Popen([sys.executable, "-m", "distributed.cli.dask_worker", scheduler, "--name", name,
                             "--nthreads", "1", "--no-nanny", "--host", "127.0.0.1", "--dashboard-address", "127.0.0.1:0"],
                            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def test_workers_that_cannot_give_the_clients_values_are_named_before_any_work(sample, tmp_path):
    """One worker without the module and one whose camera data differ from
    the client's: the check names both at once, and the catalogue refuses
    to start."""
    root = tmp_path / "tree"
    root.mkdir()
    shutil.copyfile(sample, root / "a.jpg")
    own_tmp = tmp_path / "tmp"
    private = own_tmp / f"tessark-{os.getuid()}"
    private.mkdir(parents=True, mode=0o700)
    (private / "Camera.dat").write_text(
        "[FactorFor35mm]\nVersion=1\nTotalItemNo=1\n\n[Camera0]\nManufacturer=acme optical\n"
        "Make=acme x100\nWholeModel=1\nConversionFactor=700\nMinFocalLength=1\nMaxFocalLength=100\n")
    lacking_env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    other_env = dict(os.environ, TMPDIR=str(own_tmp))
    with distributed.LocalCluster(n_workers=1, threads_per_worker=1, processes=True, host="127.0.0.1",
                                  dashboard_address="127.0.0.1:0", worker_dashboard_address="127.0.0.1:0", protocol="tcp") as cluster, \
            distributed.Client(cluster, timeout=60) as client:
        workers = [start_worker(cluster.scheduler_address, "lacking", lacking_env),
                   start_worker(cluster.scheduler_address, "other-camera-data", other_env)]
        try:
            client.wait_for_workers(3, timeout=60)
            with pytest.raises(tessark.dask.WorkerMismatch) as e:
                tessark.dask.check_workers(client)
            message = str(e.value)
            assert "(lacking): tessark cannot be imported" in message
            assert "(other-camera-data): camera_data" in message
            assert message.count("worker ") == 2  # the client's like is not named
            with pytest.raises(tessark.dask.WorkerMismatch):
                tessark.dask.write_catalog([str(root)], str(tmp_path / "out.jsonl"), client=client)
            assert not (tmp_path / "out.jsonl").exists()
        finally:
            for w in workers:
                w.terminate()
                w.wait(timeout=30)


def test_dataframe_has_typed_columns(sample, tmp_path):
    pd = pytest.importorskip("pandas")
    pytest.importorskip("dask.dataframe")
    root = tmp_path / "tree"
    root.mkdir()
    shutil.copyfile(sample, root / "a.jpg")
    (root / "b.jpg").write_bytes(b"")  # an error row
    frame = tessark.dask.to_dataframe(tessark.dask.catalog([str(root)])).compute()
    assert list(frame["file"]) == [str(root / "a.jpg"), str(root / "b.jpg")]
    info = tessark.read(str(root / "a.jpg"))
    row = frame.iloc[0]
    assert row["make"] == info["make"] and row["width"] == info["width"]
    assert row["f_number"] == info["f_number"][0] / info["f_number"][1]
    assert row["date_taken"] == pd.Timestamp(info["date_taken"])
    assert frame["width"].dtype == "Int64" and frame["date_taken"].dtype == "datetime64[ns]"
    assert frame["make"].dtype == "string" and frame["flash"].dtype == "boolean"
    assert pd.isna(frame.iloc[1]["make"]) and frame.iloc[1]["error_code"] == tessark.ERR_NOT_JPEG
