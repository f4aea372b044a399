#!/usr/bin/env python3
"""Lossless transforms side by side with jpegtran, in one run.

    bench/transforms.py BUILD_DIR [CORPUS_DIR]

Times whole processes (start-up included), as a user or script runs them:
`tessark rotate|flip|transpose` against `jpegtran -rotate|-flip ... -trim -copy all`
on a 24-megapixel photo that tessark_bench_photo writes, and then over
every file of the corpus. Each round runs every variant once, one after the
other, all writing into the same directory, and the median of the rounds
counts, so that caches and other load on the machine fall on all alike.

tessark flushes its output (the file, then its directory) to the disk before
and after renaming it into place; jpegtran leaves it in the page cache. So
each table shows jpegtran twice: as it runs, and followed by the same two
flushes (fsync of the file and of its directory, made by this script right
after jpegtran exits, no process started for them), which is the same work.
The memory rows write to /dev/shm, where a flush costs nothing. The CPU
ratio compares the processor time (user and system) of the two processes
alone, written to memory.

Times are medians over the rounds; every ratio is the median of the ratios
taken within each round (paired), which a shared machine's drifting load
moves far less than a ratio of medians. The variants run in a different
order each round. The page faults (minor faults of the processes writing to
memory, per file) do not depend on the load.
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


def flush(path):
    """What tessark does after writing: the file, then its directory, to the disk."""
    fd = os.open(path, os.O_RDONLY)
    try:
        os.fsync(fd)
    finally:
        os.close(fd)
    fd = os.open(os.path.dirname(path) or ".", os.O_RDONLY)
    try:
        os.fsync(fd)
    finally:
        os.close(fd)


def timed(cmd, then=None):
    """Wall and processor seconds and minor page faults of one run of cmd
    (then, when given, is called after it and counted in the wall time)."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    t = time.perf_counter()
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if then:
        then()
    wall = time.perf_counter() - t
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (wall, after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime,
            after.ru_minflt - before.ru_minflt)


def commands(tessark, op, src, dst):
    _, mine, theirs = op
    ours = [tessark] + [a.format(src=src, dst=dst) for a in mine]
    jt = ["jpegtran"] + theirs + ["-trim", "-copy", "all", "-outfile", dst, src]
    return ours, jt


VARIANTS = ["tessark, disk", "jpegtran, disk", "jpegtran + flush, disk", "tessark, memory", "jpegtran, memory"]


# The pairs whose ratios the table shows: (numerator, denominator).
PAIRS = [("tessark, disk", "jpegtran, disk"), ("tessark, disk", "jpegtran + flush, disk"),
         ("tessark, memory", "jpegtran, memory")]


class Figures:
    """Per variant the median wall time over the rounds; per pair the median
    of the paired wall ratios; the median paired CPU ratio and the page
    faults of the memory runs."""

    def __init__(self, walls, cpus, faults):
        self.wall = {v: statistics.median(w) for v, w in walls.items() if w and w[0]}
        self.ratio = {}
        for a, b in PAIRS:
            if self.wall.get(a) and self.wall.get(b):
                self.ratio[(a, b)] = statistics.median(x / y for x, y in zip(walls[a], walls[b]))
        m, j = "tessark, memory", "jpegtran, memory"
        self.cpu = statistics.median(x / y for x, y in zip(cpus[m], cpus[j])) if cpus[m] and cpus[m][0] else None
        self.faults = (statistics.median(faults[m]), statistics.median(faults[j])) if faults[m] else None


def measure(tessark, op, sources, disk, memory):
    """Runs every variant once per round over sources, a different variant
    first each round; the sums per round go into Figures."""
    walls = {v: [] for v in VARIANTS}
    cpus = {v: [] for v in VARIANTS}
    faults = {v: [] for v in VARIANTS}
    for r in range(ROUNDS):
        sums = {v: [0.0, 0.0, 0] for v in VARIANTS}
        for src in sources:
            ours_d, jt_d = commands(tessark, op, src, disk)
            ours_m, jt_m = commands(tessark, op, src, memory) if memory else (None, None)
            runs = [("tessark, disk", ours_d, None), ("jpegtran, disk", jt_d, None),
                    ("jpegtran + flush, disk", jt_d, lambda: flush(disk))]
            if memory:
                runs += [("tessark, memory", ours_m, None), ("jpegtran, memory", jt_m, None)]
            k = r % len(runs)
            for name, cmd, then in runs[k:] + runs[:k]:
                w, c, f = timed(cmd, then)
                sums[name][0] += w
                sums[name][1] += c
                sums[name][2] += f
        for v in VARIANTS:
            if sums[v][0]:
                walls[v].append(sums[v][0])
                cpus[v].append(sums[v][1])
                faults[v].append(sums[v][2] / len(sources))
    return Figures(walls, cpus, faults)


HEAD = (f"  {'':<24}{'tessark':>9}{'jpegtran':>10}{'ratio':>7}{'jpegtran':>10}{'ratio':>7}"
        f"{'tessark':>9}{'jpegtran':>10}{'ratio':>7}{'CPU':>7}{'faults':>9}{'faults':>9}\n"
        f"  {'':<24}{'(flush)':>9}{'':>10}{'':>7}{'+ flush':>10}{'':>7}{'memory':>9}{'memory':>10}{'':>7}{'ratio':>7}"
        f"{'tessark':>9}{'jpegtran':>9}")


def row(name, fig, scale, digits):
    def ms(v):
        return f"{fig.wall[v] * scale:.{digits}f}" if v in fig.wall else "-"

    def ratio(a, b):
        return f"{fig.ratio[(a, b)]:.2f}" if (a, b) in fig.ratio else "-"

    cpu = f"{fig.cpu:.2f}" if fig.cpu else "-"
    faults = f"{fig.faults[0]:>9.0f}{fig.faults[1]:>9.0f}" if fig.faults else f"{'-':>9}{'-':>9}"
    print(f"  {name:<24}{ms('tessark, disk'):>9}{ms('jpegtran, disk'):>10}"
          f"{ratio('tessark, disk', 'jpegtran, disk'):>7}{ms('jpegtran + flush, disk'):>10}"
          f"{ratio('tessark, disk', 'jpegtran + flush, disk'):>7}{ms('tessark, memory'):>9}"
          f"{ms('jpegtran, memory'):>10}{ratio('tessark, memory', 'jpegtran, memory'):>7}{cpu:>7}{faults}",
          flush=True)


def main():
    build = sys.argv[1]
    corpus = sys.argv[2] if len(sys.argv) > 2 else os.path.join(os.path.dirname(__file__), "..", "..", "shared", "corpus")
    tessark = os.path.join(build, "bin", "tessark")
    if not shutil.which("jpegtran"):
        print("transforms: jpegtran not found (libjpeg-turbo-progs), left out")
        return
    work = tempfile.mkdtemp(prefix="tessark-bench-xform-", dir=build)
    shm = "/dev/shm"
    mem = tempfile.mkdtemp(prefix="tessark-bench-xform-", dir=shm) \
        if os.path.isdir(shm) and os.access(shm, os.W_OK) else None
    try:
        photo = os.path.join(work, "photo.jpg")
        subprocess.run([os.path.join(build, "bin", "tessark_bench_photo"), photo], check=True)
        disk = os.path.join(work, "out.jpg")
        memory = os.path.join(mem, "out.jpg") if mem else None
        size = os.path.getsize(photo) / 1e6
        print(f"Transforms against jpegtran (whole processes, ms, median of {ROUNDS} rounds; ratios paired per round)")
        print(f"24-megapixel photo, 6000 x 4000, {size:.1f} MB:")
        print(HEAD)
        for op in OPS:
            row(op[0], measure(tessark, op, [photo], disk, memory), 1e3, 0)

        files = sorted(os.path.join(corpus, f) for f in os.listdir(corpus) if f.lower().endswith(".jpg")) \
            if os.path.isdir(corpus) else []
        if files:
            # Private copies: other runs may hold the shared files.
            copies = []
            for f in files:
                c = os.path.join(work, "c-" + os.path.basename(f))
                shutil.copyfile(f, c)
                copies.append(c)
            print(f"Corpus, {len(copies)} files, each rotated 90 (one process per file), ms per file:")
            row("per file", measure(tessark, OPS[0], copies, disk, memory), 1e3 / len(copies), 2)
    finally:
        shutil.rmtree(work, ignore_errors=True)
        if mem:
            shutil.rmtree(mem, ignore_errors=True)


if __name__ == "__main__":
    main()
