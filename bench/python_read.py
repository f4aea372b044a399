#!/usr/bin/env python3
"""Python's tessark.read per file beside the same work in C++ (the host's
`tessark info --json` over the same files, one process), in one run:
rounds alternate between the two and each figure is the median round.

    bench/python_read.py BUILD_DIR [FILES]   (default 2000 copies of the sample image)
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time


def main() -> int:
    build = os.path.abspath(sys.argv[1])
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 2000
    sys.path.insert(0, os.path.join(build, "python"))
    import tessark

    cli = os.path.join(build, "bin", "tessark")
    with tempfile.TemporaryDirectory() as d:
        sample = os.path.join(d, "sample.jpg")
        subprocess.run([cli, "sample", sample], check=True, stdout=subprocess.DEVNULL)
        data = open(sample, "rb").read()
        files = []
        for i in range(count):
            p = os.path.join(d, f"f{i:05d}.jpg")
            with open(p, "wb") as f:
                f.write(data)
            files.append(p)
        python, host = [], []
        for _ in range(11):
            t0 = time.perf_counter()
            for p in files:
                tessark.read(p)
            python.append(time.perf_counter() - t0)
            t0 = time.perf_counter()
            subprocess.run([cli, "info", "--json", "-j", "1", *files], check=True, stdout=subprocess.DEVNULL)
            host.append(time.perf_counter() - t0)
    py_us = statistics.median(python) / count * 1e6
    cc_us = statistics.median(host) / count * 1e6
    print(f"Python tessark.read: {py_us:.1f} us/file; C++ (tessark info --json, process start included): "
          f"{cc_us:.1f} us/file; ratio {py_us / cc_us:.2f}x (goal <= 2x)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
