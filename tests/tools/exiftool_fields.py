#!/usr/bin/env python3
"""The fields `tessark info --json` reads by tag, against `exiftool -n`.

usage: exiftool_fields.py TESSARK FILE...
Prints one line per difference and exits 1 when there is any; 0 otherwise.
Each JSON key is compared with the exiftool tag that reads the same entry.
"""
import json
import math
import subprocess
import sys

# JSON key -> exiftool tag (-n: numbers as stored; -G1: by the directory
# that holds it, so that a tag a camera misplaced in another directory is
# not taken for the one read here).
FIELDS = {
    "orientation": "IFD0:Orientation",
    "iso": "ExifIFD:ISO",
    "lens_model": "ExifIFD:LensModel",
    "exposure_program": "ExifIFD:ExposureProgram",
    "white_balance": "ExifIFD:WhiteBalance",
    "metering_mode": "ExifIFD:MeteringMode",
    "flash_value": "ExifIFD:Flash",
    "exposure_bias": "ExifIFD:ExposureCompensation",
    "focal_length_35mm_film": "ExifIFD:FocalLengthIn35mmFormat",
    "gps.latitude": "Composite:GPSLatitude",
    "gps.longitude": "Composite:GPSLongitude",
    "gps.altitude": "Composite:GPSAltitude",
}


def iso_date(date, offset):
    """exiftool's "YYYY:MM:DD HH:MM:SS" as the host writes it."""
    if not isinstance(date, str) or len(date) < 19 or not date[:4].isdigit() or date.startswith("0000"):
        return None
    d = date[:4] + "-" + date[5:7] + "-" + date[8:10] + "T" + date[11:19]
    if not all(c.isdigit() for c in d[:4] + d[5:7] + d[8:10] + d[11:13] + d[14:16] + d[17:19]):
        return None
    if isinstance(offset, str) and len(offset) >= 6 and offset[0] in "+-":
        d += offset[:6]
    return d


def same(ours, theirs):
    if ours is None or theirs is None:
        return ours is None and theirs is None
    if isinstance(ours, (int, float)) and not isinstance(ours, bool):
        try:
            t = float(theirs)
        except (TypeError, ValueError):
            return False
        return math.isclose(float(ours), t, rel_tol=1e-6, abs_tol=1e-6)
    return str(ours).rstrip() == str(theirs).rstrip()


def main():
    tessark, files = sys.argv[1], sys.argv[2:]
    tags = ["-" + t for t in FIELDS.values()] + ["-ExifIFD:DateTimeOriginal", "-ExifIFD:OffsetTimeOriginal"]
    ref = json.loads(subprocess.run(["exiftool", "-n", "-j", "-G1"] + tags + files,
                                    capture_output=True, text=True, check=True).stdout)
    ref = {r["SourceFile"]: r for r in ref}
    out = subprocess.run([tessark, "info", "--json", "-j", "1"] + files, capture_output=True, text=True).stdout
    differences = compared = 0
    for line in out.splitlines():
        got = json.loads(line)
        want = ref.get(got["file"])
        if want is None or "error" in got:
            print("%s: not read by both" % got["file"])
            differences += 1
            continue
        for key, tag in FIELDS.items():
            ours = got
            for part in key.split("."):
                ours = None if ours is None else ours.get(part)
            compared += 1
            if not same(ours, want.get(tag)):
                differences += 1
                print("%s: %s: tessark %r, exiftool %r" % (got["file"], key, ours, want.get(tag)))
        compared += 1
        expected = iso_date(want.get("ExifIFD:DateTimeOriginal"), want.get("ExifIFD:OffsetTimeOriginal"))
        if got.get("date_time_original") != expected:
            differences += 1
            print("%s: date_time_original: tessark %r, exiftool %r" % (got["file"], got.get("date_time_original"), expected))
    print("%d differences in %d values of %d files" % (differences, compared, len(files)))
    sys.exit(1 if differences else 0)


main()
