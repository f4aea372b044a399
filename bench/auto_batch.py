#!/usr/bin/env python3
"""rotate --auto over a batch of files beside jhead -autorot and exiftran -ai.

    bench/auto_batch.py BUILD_DIR [CORPUS_DIR]

One batch is BENCH_AUTO_FILES (1,000) photos with Orientation 2 to 8 in one
directory: copies of the corpus files (else of `tessark sample`) with the
tag set by exiftool. Each round copies the batch afresh for every variant
and times one process over all of its files, in place: tessark with -j 1
and with its default jobs, `jhead -autorot` (which runs jpegtran per file)
and `exiftran -ai`. The variants run in a different order each round; the
ratios are the medians of the ratios within each round (paired), which a
shared machine's drifting load moves far less than a ratio of medians.

tessark flushes every result to the disk before it replaces the photo (and
the directory after); jhead and exiftran flush nothing, so a crash soon after
they exit can lose photos they rewrote. The table also shows each peer
followed by one `sync` of the file system, the least that makes its batch
durable.
"""
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROUNDS = int(os.environ.get("BENCH_AUTO_ROUNDS", "5"))
FILES = int(os.environ.get("BENCH_AUTO_FILES", "1000"))


def make_batch(tessark, corpus, where):
    seeds = []
    if corpus and os.path.isdir(corpus):
        seeds = sorted(os.path.join(corpus, n) for n in os.listdir(corpus) if n.lower().endswith(".jpg"))
    if not seeds:
        seed = os.path.join(where, "sample.jpg")
        subprocess.run([tessark, "sample", seed], check=True, stdout=subprocess.DEVNULL)
        seeds = [seed]
    oriented = []
    for i, s in enumerate(seeds):
        o = 2 + i % 7
        dst = os.path.join(where, "seed%03d.jpg" % i)
        shutil.copyfile(s, dst)
        os.chmod(dst, 0o644)
        r = subprocess.run(["exiftool", "-q", "-q", "-overwrite_original", "-n", "-Orientation=%d" % o, dst],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if r.returncode == 0:
            oriented.append(dst)
    return [oriented[i % len(oriented)] for i in range(FILES)]


def fresh(batch, where):
    shutil.rmtree(where, ignore_errors=True)
    os.makedirs(where)
    files = []
    for i, s in enumerate(batch):
        dst = os.path.join(where, "p%05d.jpg" % i)
        shutil.copyfile(s, dst)
        files.append(dst)
    subprocess.run(["sync"])
    return files


def main():
    build = sys.argv[1]
    corpus = sys.argv[2] if len(sys.argv) > 2 else os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                                 "..", "..", "shared", "corpus")
    tessark = os.path.join(build, "bin", "tessark")
    for tool in ("jhead", "exiftran", "jpegtran", "exiftool"):
        if not shutil.which(tool):
            print("rotate --auto batch: %s not installed (scripts/setup.sh --bench)" % tool)
            return
    work = tempfile.mkdtemp(prefix="auto-batch-", dir=os.environ.get("BENCH_DIR", os.getcwd()))
    try:
        batch = make_batch(tessark, corpus, work)
        variants = {
            "tessark rotate --auto -j 1": lambda f: [tessark, "rotate", "--auto", "-j", "1"] + f,
            "tessark rotate --auto": lambda f: [tessark, "rotate", "--auto"] + f,
            "jhead -autorot": lambda f: ["jhead", "-q", "-autorot"] + f,
            "exiftran -ai": lambda f: ["exiftran", "-ai"] + f,
        }
        synced = ("jhead -autorot", "exiftran -ai")
        times = {name: [] for name in list(variants) + [n + " + sync" for n in synced]}
        order = list(variants)
        for _ in range(ROUNDS):
            random.shuffle(order)
            for name in order:
                files = fresh(batch, os.path.join(work, "run"))
                t0 = time.monotonic()
                subprocess.run(variants[name](files), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                t1 = time.monotonic()
                times[name].append(t1 - t0)
                if name in synced:
                    subprocess.run(["sync", "-f", files[0]])
                    times[name + " + sync"].append(time.monotonic() - t0)
        print("rotate --auto over %d files in one directory, %d rounds (load %.1f %.1f %.1f)" %
              ((FILES, ROUNDS) + os.getloadavg()))
        print("%-32s %10s %10s %14s" % ("", "median s", "spread s", "x jhead"))
        for name, ts in times.items():
            ratios = [t / j for t, j in zip(ts, times["jhead -autorot"])]
            print("%-32s %10.3f %10.3f %8.2f (%.2f-%.2f)" % (name, statistics.median(ts), max(ts) - min(ts),
                                                           statistics.median(ratios), min(ratios), max(ratios)))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
