"""The catalogue over HTTP from a real nginx on 127.0.0.1 (started and
stopped here, with its own configuration in a scratch directory): the same
lines as `tessark info --json -r` on the tree, byte for byte, at no more
than 1.5 times the bytes the host reads from the local files; and a server
that refuses a file or cuts its transfer gives that file's error record."""

import getpass
import os
import re
import shutil
import socket
import subprocess
import threading
import time
import urllib.parse
from urllib.parse import unquote_to_bytes

import pytest

pytest.importorskip("aiohttp")
pytest.importorskip("requests")
pytest.importorskip("dask.bag")
NGINX = shutil.which("nginx") or ("/usr/sbin/nginx" if os.access("/usr/sbin/nginx", os.X_OK) else None)
if not NGINX:
    pytest.skip("nginx is not installed (scripts/setup.sh --test)", allow_module_level=True)

import tessark.dask  # noqa: E402
from conftest import CORPUS  # noqa: E402


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class CuttingServer(threading.Thread):
    """Answers HEAD with the file's length and every GET with a partial
    response that promises the bytes asked for and stops after 10."""

    def __init__(self, size):
        super().__init__(daemon=True)
        self.size = size
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(16)
        self.port = self.sock.getsockname()[1]

    def run(self):
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            with conn:
                request = conn.recv(65536).decode("latin-1")
                if request.startswith("HEAD"):
                    conn.sendall(f"HTTP/1.1 200 OK\r\nContent-Length: {self.size}\r\n"
                                 "Connection: close\r\n\r\n".encode())
                    continue
                m = re.search(r"Range: bytes=(\d+)-(\d+)", request, re.I)
                start, end = (int(m.group(1)), int(m.group(2))) if m else (0, self.size - 1)
                conn.sendall(f"HTTP/1.1 206 Partial Content\r\nContent-Length: {end - start + 1}\r\n"
                             f"Content-Range: bytes {start}-{end}/{self.size}\r\nConnection: close\r\n\r\n"
                             .encode() + b"\xff" * 10)

    def stop(self):
        self.sock.close()


# name (bytes) -> how it is made from the sample's bytes
HARD_NAMES = [b"[1].jpg", b"a?.jpg", b"a1.jpg", b"*.jpg", b"with space.jpg", b"caf\xe9.jpg", b"50%.jpg",
              b"a#b&c.jpg", b"a.jpg", b"a/b.jpg", b"a b/c [d].jpg", b"x/y/z?.JPG"]


def build_tree(root, sample):
    data = open(sample, "rb").read()
    tree = os.path.join(os.fsencode(root), b"tree")
    os.makedirs(tree)
    for i, name in enumerate(HARD_NAMES):
        path = os.path.join(tree, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        # Each file its own make, so that a name read for another's shows.
        with open(path, "wb") as fh:
            fh.write(data.replace(b"ACME Optical", b"ACME Opt%04d" % i))
    with open(os.path.join(tree, b"notes.txt"), "w") as fh:
        fh.write("not an image")  # passed over, as the host does
    open(os.path.join(tree, b"empty.jpg"), "wb").close()  # an error record, as the host gives
    with open(os.path.join(tree, b"cut.jpg"), "wb") as fh:
        fh.write(data[:300])
    for f in sorted(os.listdir(CORPUS)) if os.path.isdir(CORPUS) else []:
        if f.lower().endswith(".jpg"):
            os.makedirs(os.path.join(tree, b"corpus"), exist_ok=True)
            shutil.copyfile(os.path.join(CORPUS, f), os.path.join(tree, b"corpus", os.fsencode(f)))
    bad = os.path.join(os.fsencode(root), b"bad")
    os.makedirs(bad)
    for name in (b"e403.jpg", b"e404.jpg", b"e500.jpg", b"ok.jpg", b"through.jpg"):
        with open(os.path.join(bad, name), "wb") as fh:
            fh.write(data)
    return data


@pytest.fixture(scope="module")
def server(tmp_path_factory, sample):
    root = tmp_path_factory.mktemp("served")
    work = tmp_path_factory.mktemp("nginx")
    data = build_tree(root, sample)
    cutter = CuttingServer(len(data))
    cutter.start()
    port = free_port()
    user = f"user {getpass.getuser()};" if os.geteuid() == 0 else ""
    temps = " ".join(f"{k}_temp_path {work}/{k};" for k in ("client_body", "proxy", "fastcgi", "uwsgi", "scgi"))
    (work / "nginx.conf").write_text(f"""
{user}
worker_processes 1;
daemon off;
pid {work}/nginx.pid;
error_log {work}/error.log;
events {{ worker_connections 256; }}
http {{
  {temps}
  log_format bytes '$request_method $status $body_bytes_sent $request_uri';
  access_log {work}/access.log bytes;
  server {{
    listen 127.0.0.1:{port};
    root {root};
    autoindex on;
    location = /bad/e403.jpg {{ return 403; }}
    location = /bad/e404.jpg {{ return 404; }}
    location = /bad/e500.jpg {{ return 500; }}
    location = /bad/through.jpg {{ proxy_pass http://127.0.0.1:{cutter.port}; }}
  }}
}}
""")
    proc = subprocess.Popen([NGINX, "-p", str(work), "-c", str(work / "nginx.conf")],
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    deadline = time.monotonic() + 20
    while True:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            break
        except OSError:
            if proc.poll() is not None or time.monotonic() > deadline:
                proc.kill()
                raise RuntimeError(f"nginx did not start: {proc.stderr.read().decode()}")
            time.sleep(0.05)
    try:
        yield {"url": f"http://127.0.0.1:{port}/", "root": root, "log": work / "access.log"}
    finally:
        proc.terminate()
        try:
            proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
        cutter.stop()


def host_lines(cli, cwd, *args):
    return subprocess.run([cli, "info", "--json", "--quiet", "-r", *args], cwd=cwd,
                          capture_output=True).stdout


def access_bytes(log, since):
    """Body bytes nginx sent for each file path (decoded) in the log lines after since."""
    sent = {}
    with open(log, "rb") as fh:
        lines = fh.read().splitlines()[since:]
    for line in lines:
        method, status, size, uri = line.split(b" ", 3)
        if uri.endswith(b"/"):
            continue  # a listing page
        path = unquote_to_bytes(uri.decode("ascii"))
        sent[path] = sent.get(path, 0) + int(size)
    return sent


def log_length(log):
    with open(log, "rb") as fh:
        return len(fh.read().splitlines())


def host_read_bytes(cli, cwd):
    """Bytes the host reads from each file of the tree (strace's -y names
    the file of each read)."""
    strace = shutil.which("strace")
    if not strace:
        pytest.skip("strace is not installed (scripts/setup.sh --test)")
    trace = os.path.join(cwd, "..", "host.trace")
    subprocess.run([strace, "-f", "-qq", "-xx", "-y", "-e", "trace=read,pread64", "-o", trace,
                    cli, "info", "--json", "--quiet", "-j", "1", "-r", "tree"], cwd=cwd, stdout=subprocess.DEVNULL)
    read = {}
    pattern = re.compile(rb"(?:pread64|read)\(\d+<((?:\\x[0-9a-f]{2})+)>.*\)\s+=\s+(\d+)")
    with open(trace, "rb") as fh:
        for line in fh:
            m = pattern.search(line)
            if m:
                path = bytes.fromhex(m.group(1).replace(b"\\x", b"").decode())
                read[path] = read.get(path, 0) + int(m.group(2))
    return read


def test_http_catalogue_equals_the_host_byte_for_byte(cli, server, tmp_path, monkeypatch):
    root = server["root"]
    expected = host_lines(cli, root, "tree")
    assert expected.count(b"\n") >= len(HARD_NAMES) + 2
    since = log_length(server["log"])
    out = tmp_path / "http.jsonl"
    tessark.dask.write_catalog([server["url"] + "tree/"], str(out), blocksize=5)
    got = out.read_bytes()
    assert got.replace(server["url"].encode(), b"") == expected

    # Only the heads are fetched: per file at most 1.5 times what the host
    # reads of the same file from the disk.
    sent = access_bytes(server["log"], since)
    local = host_read_bytes(cli, root)
    compared = 0
    for path, n in sent.items():
        here = os.path.join(os.fsencode(root), path.lstrip(b"/"))
        assert here in local, (path, sorted(local)[:5])
        assert n <= 1.5 * local[here], (path, n, local[here])
        compared += 1
    assert compared >= len(HARD_NAMES)

    # The same tree named locally gives the host's bytes too.
    monkeypatch.chdir(root)
    tessark.dask.write_catalog(["tree"], str(tmp_path / "local.jsonl"), blocksize=5)
    assert (tmp_path / "local.jsonl").read_bytes() == expected


def test_refused_and_cut_transfers_give_their_error_records_and_the_run_goes_on(server, tmp_path):
    import json
    out = tmp_path / "bad.jsonl"
    records, failed = tessark.dask.write_catalog([server["url"] + "bad/"], str(out), blocksize=2)
    lines = [json.loads(line) for line in out.read_text(errors="surrogateescape").splitlines()]
    by_name = {r["file"].rsplit("/", 1)[1]: r for r in lines}
    assert sorted(by_name) == ["e403.jpg", "e404.jpg", "e500.jpg", "ok.jpg", "through.jpg"]
    assert (records, failed) == (5, 4)
    expected = {"e403.jpg": "HTTP 403 Forbidden", "e404.jpg": "HTTP 404 Not Found",
                "e500.jpg": "HTTP 500 Internal Server Error", "through.jpg": "transfer cut short"}
    for name, words in expected.items():
        error = by_name[name]["error"]
        assert error["code"] == tessark.ERR_FILE_IO
        assert error["message"].startswith(words), (name, error)
    assert by_name["ok.jpg"]["make"] == "ACME Optical"
