#!/usr/bin/env python3
"""Start-up of the host beside programs of its peers, in one run.

    bench/startup.py BUILD_DIR [--rounds R] [--runs K] [--before OLD_TESSARK]

Every command is one process for one small file (the host's sample image):
`tessark --version`, `tessark info`, `tessark info --json`, a C program on
libexif (tessark_bench_startup_libexif), jhead and exiv2 when installed,
and /bin/true as the floor of starting any process here. --before adds an
older build's host, for a before/after in the same run.

Each round runs every command K times in a row (a different command first
each round) and takes the mean wall time and the mean processor time
(user + system, from wait4) of one process; the table shows the medians of
R rounds and, for each command, the median of the per-round ratios to the
libexif program (paired within a round, as the rest of the benchmark does:
the machine is shared). Then, where valgrind is installed, user-space
instructions of one whole process (callgrind: the dynamic loader, start-up
and the work), and the shared objects it initialises (LD_DEBUG=libs).
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def spawn_once(argv, devnull):
    """Runs argv once with its output to /dev/null: (wall s, cpu s)."""
    start = time.perf_counter()
    pid = os.posix_spawn(argv[0], argv, os.environ,
                         file_actions=[(os.POSIX_SPAWN_DUP2, devnull, 1), (os.POSIX_SPAWN_DUP2, devnull, 2)])
    _, status, usage = os.wait4(pid, 0)
    wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit(f"startup: {' '.join(argv)} failed")
    return wall, usage.ru_utime + usage.ru_stime


def instructions(argv):
    """User-space instructions of one run under callgrind, or None."""
    if not shutil.which("valgrind"):
        return None
    out = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"] + argv,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True).stderr
    for line in out.splitlines():
        if "Collected :" in line:
            return int(line.split(":")[-1])
    return None


def shared_objects(argv):
    """Shared objects the dynamic loader initialises in one run."""
    env = dict(os.environ, LD_DEBUG="libs")
    err = subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, env=env).stderr
    return sum(1 for line in err.splitlines() if "calling init:" in line)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("build")
    ap.add_argument("--rounds", type=int, default=11)
    ap.add_argument("--runs", type=int, default=50)
    ap.add_argument("--before", help="an older tessark program, run beside this build's")
    args = ap.parse_args()

    tessark = os.path.abspath(os.path.join(args.build, "bin", "tessark"))
    work = tempfile.mkdtemp(prefix="tessark-startup.")
    try:
        one = os.path.join(work, "one.jpg")
        subprocess.run([tessark, "sample", one], check=True, stdout=subprocess.DEVNULL)
        commands = [("/bin/true (floor)", ["/bin/true"]),
                    ("tessark --version", [tessark, "--version"]),
                    ("tessark info ONE", [tessark, "info", one]),
                    ("tessark info --json ONE", [tessark, "info", "--json", one])]
        if args.before:
            before = os.path.abspath(args.before)
            commands += [("before: tessark --version", [before, "--version"]),
                         ("before: tessark info ONE", [before, "info", one])]
        libexif = os.path.abspath(os.path.join(args.build, "bin", "tessark_bench_startup_libexif"))
        peer = None
        if os.access(libexif, os.X_OK):
            peer = "libexif program ONE"
            commands.append((peer, [libexif, one]))
        for name, argv in (("jhead ONE", ["jhead", one]), ("exiv2 ONE", ["exiv2", one])):
            path = shutil.which(argv[0])
            if path:
                commands.append((name, [path] + argv[1:]))

        with open(os.devnull, "wb") as null:
            devnull = null.fileno()
            for _, argv in commands:  # first runs: page cache, untimed
                spawn_once(argv, devnull)
            wall = {name: [] for name, _ in commands}
            cpu = {name: [] for name, _ in commands}
            for r in range(args.rounds):
                order = commands[r % len(commands):] + commands[:r % len(commands)]
                for name, argv in order:
                    w = c = 0.0
                    for _ in range(args.runs):
                        dw, dc = spawn_once(argv, devnull)
                        w += dw
                        c += dc
                    wall[name].append(w / args.runs)
                    cpu[name].append(c / args.runs)

        load = os.getloadavg()[0]
        print(f"start-up: one process for one file ({os.path.getsize(one)} bytes), "
              f"{args.rounds} rounds of {args.runs} runs, load average {load:.1f}, {os.cpu_count()} CPUs")
        print(f"{'command':32} {'wall ms':>8} {'above floor':>11} {'cpu ms':>7} {'x libexif (wall)':>16}")
        floor = statistics.median(wall["/bin/true (floor)"])
        for name, _ in commands:
            w = statistics.median(wall[name])
            ratio = ""
            if peer:
                ratio = f"{statistics.median(a / b for a, b in zip(wall[name], wall[peer])):.2f}"
            print(f"{name:32} {w * 1e3:8.3f} {(w - floor) * 1e3:11.3f} {statistics.median(cpu[name]) * 1e3:7.3f} {ratio:>16}")
        goal = statistics.median(wall["tessark info ONE"]) * 1e3
        print(f"goal: tessark info of one file <= 2 ms: {goal:.2f} ms wall "
              f"({'met' if goal <= 2 else 'not met'} under load {load:.1f}; the floor of any process was {floor * 1e3:.2f} ms)")

        print()
        print(f"{'command':32} {'instructions':>13} {'shared objects':>15}")
        for name, argv in commands:
            n = instructions(argv)
            print(f"{name:32} {(f'{n:,}' if n else 'n/a'):>13} {shared_objects(argv):>15}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
