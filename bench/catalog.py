#!/usr/bin/env python3
"""Catalogue figures: one tree of N builder-made files (distinct bytes),
catalogued locally and over HTTP from nginx on 127.0.0.1, by a Dask
LocalCluster of 4 single-threaded workers (tessark.dask.write_catalog),
beside a plain loop in one process and the host's `info --json -r -j 4`.
Each figure is the median of ROUNDS runs with its range; the bytes nginx
sent per file are from its access log.

    catalog.py BUILD [FILES] [ROUNDS]
"""
import os
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def make_tree(cli, root, count):
    os.makedirs(root, exist_ok=True)
    sample = os.path.join(root, "sample.jpg")
    subprocess.run([cli, "sample", sample], check=True, stdout=subprocess.DEVNULL)
    data = open(sample, "rb").read()
    os.remove(sample)
    tree = os.path.join(root, "tree")
    for i in range(count):
        d = os.path.join(tree, f"d{i % 20:02d}")
        os.makedirs(d, exist_ok=True)
        with open(os.path.join(d, f"img{i:06d}.jpg"), "wb") as fh:
            fh.write(data.replace(b"ACME Optical", b"ACME %07d" % i))
    return tree, len(data)


def start_nginx(work, root, port):
    user = "user root;" if os.geteuid() == 0 else ""
    temps = " ".join(f"{k}_temp_path {work}/{k};" for k in ("client_body", "proxy", "fastcgi", "uwsgi", "scgi"))
    conf = os.path.join(work, "nginx.conf")
    with open(conf, "w") as fh:
        fh.write(f"""{user}
worker_processes 4;
daemon off;
pid {work}/nginx.pid;
error_log {work}/error.log;
events {{ worker_connections 1024; }}
http {{
  {temps}
  log_format bytes '$request_method $status $body_bytes_sent $request_uri';
  access_log {work}/access.log bytes;
  server {{ listen 127.0.0.1:{port}; root {root}; autoindex on; }}
}}
""")
    nginx = shutil.which("nginx") or "/usr/sbin/nginx"
    proc = subprocess.Popen([nginx, "-p", work, "-c", conf], stderr=subprocess.DEVNULL)
    for _ in range(200):
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return proc
        except OSError:
            time.sleep(0.05)
    proc.kill()
    raise SystemExit("nginx did not start")


def timed(fn, rounds):
    times = []
    for _ in range(rounds):
        t0 = time.perf_counter()
        fn()
        times.append(time.perf_counter() - t0)
    return statistics.median(times), min(times), max(times)


def main():
    build = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 20000
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    sys.path.insert(0, os.path.join(build, "python"))
    import distributed
    import tessark
    import tessark.dask

    cli = os.path.join(build, "bin", "tessark")
    work = tempfile.mkdtemp(prefix="tessark-catalog-bench-")
    try:
        root = os.path.join(work, "served")
        tree, size = make_tree(cli, root, count)
        port = free_port()
        nginx = start_nginx(work, root, port)
        url = f"http://127.0.0.1:{port}/tree/"
        out = os.path.join(work, "out.jsonl")
        items_local = tessark.dask.expand([tree])
        items_http = tessark.dask.expand([url])
        rows = []
        rows.append(("host info --json -r -j 4 (local)", timed(lambda: subprocess.run(
            [cli, "info", "--json", "--quiet", "-j", "4", "-r", tree], stdout=subprocess.DEVNULL), rounds)))
        files = [i[0] for i in items_local]
        rows.append(("plain loop, one process (local)", timed(lambda: [tessark.record(os.fsdecode(f)) for f in files],
                                                              rounds)))
        rows.append(("plain loop, one process (HTTP)", timed(
            lambda: tessark.dask._read_partition(items_http), max(1, rounds // 3))))
        with distributed.LocalCluster(n_workers=4, threads_per_worker=1, processes=True, host="127.0.0.1",
                                      dashboard_address="127.0.0.1:0", worker_dashboard_address="127.0.0.1:0", protocol="tcp") as cluster, \
                distributed.Client(cluster) as client:
            rows.append(("Dask 4 workers (local)", timed(
                lambda: tessark.dask.write_catalog([tree], out, client=client), rounds)))
            log = os.path.join(work, "access.log")
            before = os.path.getsize(log)
            rows.append(("Dask 4 workers (HTTP)", timed(
                lambda: tessark.dask.write_catalog([url], out, client=client), rounds)))
        with open(log, "rb") as fh:
            fh.seek(before)
            sent = sum(int(line.split(b" ")[2]) for line in fh if not line.split(b" ")[3].endswith(b"/\n"))
        nginx.terminate()
        nginx.wait()
        per_file = sent / (rounds * count)
        host = rows[0][1][0]
        print(f"Catalogue of {count} files ({size} bytes each), median of {rounds} runs [range], "
              f"{os.cpu_count()} CPUs, load average {os.getloadavg()[0]:.1f}")
        print(f"{'':40} {'seconds':>22} {'files/s':>9} {'x host -j4':>10}")
        for name, (med, lo, hi) in rows:
            print(f"{name:40} {med:8.2f} [{lo:6.2f}-{hi:6.2f}] {count / med:9.0f} {med / host:10.2f}")
        print(f"HTTP: nginx sent {per_file:.0f} body bytes per file (the file is {size})")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
