#!/usr/bin/env python3
"""The host's 35 mm equivalent against exiftool's FocalLength35efl.

usage: exiftool_focal35.py TESSARK [--min-share PERCENT] FILE...

exiftool gives FocalLength35efl for every file with a FocalLength, the
focal length itself when it can work out no scale factor; only the files
where it does (ScaleFactor35efl present) are compared. Prints the share of
those within 2 % of exiftool's value, then one line per other file: name,
make and model, both values, the host's rule and exiftool's scale factor.
Exits 1 when the share is below --min-share (default 0: report only), 77
(skipped) when exiftool gives no value for any file, 0 otherwise. The host
runs with private data, configuration and temporary directories, so only
the camera table installed beside it is read, with the default factor.
"""
import json
import os
import subprocess
import sys
import tempfile

SKIP = 77


def main():
    args = sys.argv[1:]
    if len(args) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    host = args.pop(0)
    minimum = 0.0
    if args[0] == "--min-share":
        minimum = float(args[1])
        args = args[2:]
    files = args
    tool = subprocess.run(["exiftool", "-j", "-n", "-FocalLength35efl", "-ScaleFactor35efl", "-Make", "-Model",
                           *files], capture_output=True, text=True)
    theirs = {os.path.abspath(r["SourceFile"]): r for r in json.loads(tool.stdout or "[]")}
    with tempfile.TemporaryDirectory() as d:
        env = dict(os.environ)
        for name in ("data", "config", "tmp"):
            os.mkdir(os.path.join(d, name))
        env.update(XDG_DATA_HOME=os.path.join(d, "data"), XDG_DATA_DIRS=os.path.join(d, "data"),
                   XDG_CONFIG_HOME=os.path.join(d, "config"), TMPDIR=os.path.join(d, "tmp"))
        out = subprocess.run([host, "info", "--json", "--quiet", *files], capture_output=True, text=True, env=env,
                             errors="surrogateescape").stdout
    ours = {}
    for line in out.splitlines():
        if line.strip():
            r = json.loads(line)
            ours[os.path.abspath(r["file"])] = r
    compared = close = 0
    rest = []
    for f in files:
        t = theirs.get(os.path.abspath(f), {})
        if "ScaleFactor35efl" not in t or "FocalLength35efl" not in t:
            continue
        compared += 1
        want = float(t["FocalLength35efl"])
        mine = (ours.get(os.path.abspath(f)) or {}).get("focal_35mm") or {}
        got = mine.get("mm")
        if got is not None and want > 0 and abs(got - want) <= 0.02 * want:
            close += 1
            continue
        rest.append((os.path.basename(f), "%s / %s" % (t.get("Make", "-"), t.get("Model", "-")), got, want,
                     mine.get("source", "-"), t["ScaleFactor35efl"]))
    if compared == 0:
        print("skipped: exiftool works out no 35 mm equivalent for any file")
        return SKIP
    share = 100.0 * close / compared
    print("%d of %d files within 2 %% of exiftool's FocalLength35efl (%.1f %%)" % (close, compared, share))
    for name, camera, got, want, source, scale in rest:
        print("  %s  %s  tessark %s (%s)  exiftool %.2f (scale %.4g)" % (name, camera, got, source, want, scale))
    return 1 if share < minimum else 0


if __name__ == "__main__":
    sys.exit(main())
