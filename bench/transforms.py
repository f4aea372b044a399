#!/usr/bin/env python3
"""Lossless transforms side by side with jpegtran, in one run.

    bench/transforms.py BUILD_DIR [CORPUS_DIR]

Times whole processes (start-up included), as a user or script runs them:
`tessark rotate|flip` against `jpegtran -rotate|-flip ... -trim -copy all`
on a 24-megapixel photo that tessark_bench_photo writes, and then over
every file of the corpus. The two commands alternate, each round both write
into the same directory, and the median of the rounds counts, so that
caches and other load on the machine fall on both alike. tessark flushes its
output to the disk before renaming it into place (jpegtran does not); the
last table shows what that flush costs, from a run that writes to memory
(/dev/shm) beside one that writes to the disk. The CPU ratio compares the
processor time (user and system) of the two processes alone.
"""
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROUNDS = int(os.environ.get("BENCH_XFORM_ROUNDS", "7"))
OPS = [
    ("rotate 90", ["rotate", "{src}", "{dst}", "90"], ["-rotate", "90"]),
    ("rotate 180", ["rotate", "{src}", "{dst}", "180"], ["-rotate", "180"]),
    ("rotate 270", ["rotate", "{src}", "{dst}", "270"], ["-rotate", "270"]),
    ("flip", ["flip", "{src}", "{dst}"], ["-flip", "horizontal"]),
    ("flip --vertical", ["flip", "--vertical", "{src}", "{dst}"], ["-flip", "vertical"]),
    ("transpose", ["transpose", "{src}", "{dst}"], ["-transpose"]),
]


CPU = []  # the processor time of the last run, user and system


def seconds(cmd):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    t = time.perf_counter()
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wall = time.perf_counter() - t
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    CPU[:] = [after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime]
    return wall


def commands(tessark, op, src, dst):
    _, mine, theirs = op
    ours = [tessark] + [a.format(src=src, dst=dst) for a in mine]
    jt = ["jpegtran"] + theirs + ["-trim", "-copy", "all", "-outfile", dst, src]
    return ours, jt


def timed(cmd):
    wall = seconds(cmd)
    return wall, CPU[0]


def medians(pairs):
    """pairs: list of (ours, jpegtran) command lists; the medians over the
    rounds of the summed wall time, and of the summed processor time, of
    each side."""
    a, b, ca, cb = [], [], [], []
    for _ in range(ROUNDS):
        ours = [timed(p[0]) for p in pairs]
        theirs = [timed(p[1]) for p in pairs]
        a.append(sum(w for w, _ in ours))
        ca.append(sum(c for _, c in ours))
        b.append(sum(w for w, _ in theirs))
        cb.append(sum(c for _, c in theirs))
    MED_CPU[:] = [statistics.median(ca), statistics.median(cb)]
    return statistics.median(a), statistics.median(b)


MED_CPU = [0.0, 0.0]


def main():
    build = sys.argv[1]
    corpus = sys.argv[2] if len(sys.argv) > 2 else os.path.join(os.path.dirname(__file__), "..", "..", "shared", "corpus")
    tessark = os.path.join(build, "bin", "tessark")
    if not shutil.which("jpegtran"):
        print("transforms: jpegtran not found (libjpeg-turbo-progs), left out")
        return
    work = tempfile.mkdtemp(prefix="tessark-bench-xform-", dir=build)
    try:
        photo = os.path.join(work, "photo.jpg")
        subprocess.run([os.path.join(build, "bin", "tessark_bench_photo"), photo], check=True)
        dst = os.path.join(work, "out.jpg")
        size = os.path.getsize(photo) / 1e6
        print(f"Transforms against jpegtran (whole processes, median of {ROUNDS} rounds)")
        print(f"24-megapixel photo, 6000 x 4000, {size:.1f} MB:")
        print(f"  {'operation':<22}{'tessark ms':>12}{'jpegtran ms':>13}{'ratio':>8}{'CPU ratio':>11}")
        for op in OPS:
            ours, jt = medians([commands(tessark, op, photo, dst)])
            cpu = MED_CPU[0] / MED_CPU[1]
            print(f"  {op[0]:<22}{ours * 1e3:>12.1f}{jt * 1e3:>13.1f}{ours / jt:>8.2f}{cpu:>11.2f}")

        files = sorted(os.path.join(corpus, f) for f in os.listdir(corpus) if f.lower().endswith(".jpg")) \
            if os.path.isdir(corpus) else []
        if files:
            # Private copies: other runs may hold the shared files.
            copies = []
            for f in files:
                c = os.path.join(work, "c-" + os.path.basename(f))
                shutil.copyfile(f, c)
                copies.append(c)
            print(f"Corpus, {len(copies)} files, each rotated 90 (one process per file):")
            n = len(copies)
            targets = [("per file, to disk", dst)]
            if os.path.isdir("/dev/shm") and os.access("/dev/shm", os.W_OK):
                targets.append(("per file, to memory", "/dev/shm/tessark-bench-xform-out-%d.jpg" % os.getpid()))
            for name, out in targets:
                ours, jt = medians([commands(tessark, OPS[0], c, out) for c in copies])
                cpu = MED_CPU[0] / MED_CPU[1]
                print(f"  {name:<22}{ours / n * 1e3:>12.2f}{jt / n * 1e3:>13.2f}{ours / jt:>8.2f}{cpu:>11.2f}")
                if out != dst and os.path.exists(out):
                    os.remove(out)

        shm = "/dev/shm"
        if os.path.isdir(shm) and os.access(shm, os.W_OK):
            mem = tempfile.mkdtemp(prefix="tessark-bench-xform-", dir=shm)
            try:
                disk_dst, mem_dst = dst, os.path.join(mem, "out.jpg")
                d, m = [], []
                for _ in range(ROUNDS):
                    d.append(seconds([tessark, "rotate", photo, disk_dst, "90"]))
                    m.append(seconds([tessark, "rotate", photo, mem_dst, "90"]))
                d, m = statistics.median(d), statistics.median(m)
                print("The output's flush to the disk (rotate 90 of the photo):")
                print(f"  to the disk {d * 1e3:.1f} ms, to memory {m * 1e3:.1f} ms: the flush costs {(d - m) * 1e3:.1f} ms")
            finally:
                shutil.rmtree(mem, ignore_errors=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
