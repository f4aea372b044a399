#!/usr/bin/env python3
"""Every field of `tessark info --json`, against `exiftool -n` on the same files.

usage: exiftool_fields.py TESSARK FILE...
       exiftool_fields.py TESSARK --manifest MANIFEST.json
       exiftool_fields.py TESSARK --same-block MANIFEST.json
The manifest forms take the files that container_files.py made; the last
compares the host's records of a JPEG and of another container holding the
same TIFF block instead. Prints one line per difference and exits 1 when
there is any, 77 (skipped) when the manifest holds nothing or the host does
not read every container, 0 otherwise.
Each JSON key is compared with the exiftool tag that reads the same entry;
the display texts, which are this library's own words, are not.
"""
import collections
import json
import os
import shutil
import math
import subprocess
import sys

SKIP = 77

# -n gives numbers as stored, except that exiftool turns the APEX values
# into an f-number and a time; the host's rationals are compared in the same
# form. -G1 names the directory that holds a tag, so that a tag a camera
# misplaced in another directory is not taken for the one read here.


def ratio(pair):
    if not isinstance(pair, list) or len(pair) != 2 or pair[1] == 0:
        return None
    return pair[0] / pair[1]


def apex_aperture(pair):
    v = ratio(pair)
    return None if v is None else 2 ** (v / 2)


def apex_shutter(pair):
    v = ratio(pair)
    return None if v is None else (2 ** -v if abs(v) < 100 else 0)


def same_value(x):
    return x


def nonzero(x):
    try:
        return float(x) != 0
    except (TypeError, ValueError):
        return None


def fired(x):
    try:
        return (int(x) & 1) == 1
    except (TypeError, ValueError):
        return None


def first(x):
    """The first of several stored values (exiftool lists them all)."""
    return x.split()[0] if isinstance(x, str) and x.strip() else x


def present(x):
    return x is not None


# JSON key -> (exiftool tags, the first present one counts; form of the
# host's value to compare; form of exiftool's value).
FIELDS = {
    "make": (["IFD0:Make", "IFD1:Make"], same_value, same_value),
    "model": (["IFD0:Model", "IFD1:Model"], same_value, same_value),
    "flash": (["ExifIFD:Flash"], same_value, fired),
    "aperture": (["ExifIFD:ApertureValue"], apex_aperture, same_value),
    "shutter_speed": (["ExifIFD:ShutterSpeedValue"], apex_shutter, same_value),
    "exposure_time": (["ExifIFD:ExposureTime"], ratio, same_value),
    "f_number": (["ExifIFD:FNumber"], ratio, same_value),
    "focal_length": (["ExifIFD:FocalLength"], ratio, same_value),
    "width": (["ExifIFD:ExifImageWidth"], same_value, first),
    "height": (["ExifIFD:ExifImageHeight"], same_value, first),
    "thumbnail": (["IFD1:ThumbnailOffset"], same_value, present),
    "orientation": (["IFD0:Orientation"], same_value, same_value),
    "iso": (["ExifIFD:ISO"], same_value, same_value),
    "lens_model": (["ExifIFD:LensModel"], same_value, same_value),
    "exposure_program": (["ExifIFD:ExposureProgram"], same_value, same_value),
    "white_balance": (["ExifIFD:WhiteBalance"], same_value, same_value),
    "metering_mode": (["ExifIFD:MeteringMode"], same_value, same_value),
    "flash_value": (["ExifIFD:Flash"], same_value, same_value),
    "exposure_bias": (["ExifIFD:ExposureCompensation"], same_value, same_value),
    "focal_length_35mm_film": (["ExifIFD:FocalLengthIn35mmFormat"], same_value, same_value),
    "gps.latitude": (["Composite:GPSLatitude"], same_value, same_value),
    "gps.longitude": (["Composite:GPSLongitude"], same_value, same_value),
    "gps.altitude": (["Composite:GPSAltitude"], same_value, same_value),
}
DATE_TAGS = ["ExifIFD:DateTimeOriginal", "ExifIFD:OffsetTimeOriginal"]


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
    if isinstance(ours, bool) or isinstance(theirs, bool):
        return ours == theirs
    if isinstance(ours, (int, float)):
        try:
            t = float(theirs)
        except (TypeError, ValueError):
            return False
        return math.isclose(float(ours), t, rel_tol=1e-6, abs_tol=1e-6)
    return str(ours).rstrip() == str(theirs).rstrip()


def field(record, key):
    value = record
    for part in key.split("."):
        value = None if not isinstance(value, dict) else value.get(part)
    return value


def in_ifd0_too(tags, got):
    """The tags to look for: in a TIFF file, an Exif tag that the Exif
    directory lacks is read from IFD0, where some writers put them."""
    if got.get("container") != "tiff":
        return tags
    return tags + ["IFD0:" + t.split(":", 1)[1] for t in tags if t.startswith("ExifIFD:")]


def lookup(want, tags, got):
    return next((want[t] for t in in_ifd0_too(tags, got) if t in want), None)


def compare(got, want):
    """The differences between one host record and exiftool's record."""
    out = []
    for key, (tags, ours_form, theirs_form) in FIELDS.items():
        theirs = lookup(want, tags, got)
        ours = ours_form(field(got, key))
        theirs = None if theirs is None and theirs_form is not present else theirs_form(theirs)
        if not same(ours, theirs):
            out.append("%s: tessark %r, exiftool %r" % (key, field(got, key), theirs))
    # The date taken is the original date in local time; the ISO form adds
    # the recorded offset.
    stamp = lookup(want, ["ExifIFD:DateTimeOriginal"], got)
    if got.get("date_time_original") != iso_date(stamp, lookup(want, ["ExifIFD:OffsetTimeOriginal"], got)):
        out.append("date_time_original: tessark %r, exiftool %r" % (got.get("date_time_original"), stamp))
    if got.get("date_taken") != iso_date(stamp, None):
        out.append("date_taken: tessark %r, exiftool %r" % (got.get("date_taken"), stamp))
    # The 35 mm value is the file's own when it records one; otherwise it is
    # computed from a camera table exiftool does not have.
    film = lookup(want, ["ExifIFD:FocalLengthIn35mmFormat"], got)
    if nonzero(film):
        focal = got.get("focal_35mm") or {}
        if focal.get("source") != "file" or not same(focal.get("mm"), film):
            out.append("focal_35mm: tessark %r, exiftool FocalLengthIn35mmFormat %r" % (focal, film))
    return out


# What a record says of its file rather than of the TIFF block in it: its
# name, its container, and the sound clip, which a JPEG carries in segments
# of its own beside the block.
NOT_OF_THE_BLOCK = ("file", "container", "audio")


def host_records(tessark, files):
    out = subprocess.run([tessark, "info", "--json", "-j", "1"] + files, capture_output=True, text=True).stdout
    return [json.loads(line) for line in out.splitlines()]


def load_manifest(tessark, path, key):
    """The files (or pairs) a manifest lists; exits as skipped when there
    are none or when the host reads JPEG files only."""
    with open(path) as f:
        items = json.load(f)[key]
    if not items:
        print("skipped: no files were made (outside tools missing)")
        sys.exit(SKIP)
    first = items[0][-1] if key == "pairs" else items[0]
    probe = host_records(tessark, [first])
    if not probe or "container" not in probe[0]:
        print("skipped: this tessark reads JPEG files only")
        sys.exit(SKIP)
    return items


def read_from_ifd0(key, jpeg_record, tiff_record, jpeg):
    """True when a TIFF file gives a field that the JPEG with the same block
    does not, because the block keeps that Exif tag in IFD0: a TIFF file's
    Exif tags are looked for there too, a JPEG's only in the Exif directory.
    exiftool, which reads every directory, says whether the tag is there
    and what it holds."""
    if key not in FIELDS or jpeg_record.get(key) is not None or tiff_record.get("container") != "tiff":
        return False
    tags, ours_form, theirs_form = FIELDS[key]
    ifd0 = ["IFD0:" + t.split(":", 1)[1] for t in tags if t.startswith("ExifIFD:")]
    if not ifd0 or not shutil.which("exiftool"):
        return False
    want = json.loads(subprocess.run(["exiftool", "-n", "-j", "-G1"] + ["-" + t for t in ifd0] + [jpeg],
                                     capture_output=True, text=True, check=True).stdout)[0]
    theirs = next((want[t] for t in ifd0 if t in want), None)
    return theirs is not None and same(ours_form(tiff_record.get(key)), theirs_form(theirs))


def same_block(tessark, pairs):
    """Each pair (a JPEG and another container holding the same TIFF block)
    gives the same record."""
    names = sorted({name for pair in pairs for name in pair})
    records = {r["file"]: r for r in host_records(tessark, names)}
    differences = from_ifd0 = 0
    for jpeg, other in pairs:
        a, b = records.get(jpeg, {}), records.get(other, {})
        for key in sorted(set(a) | set(b)):
            if key not in NOT_OF_THE_BLOCK and a.get(key) != b.get(key):
                if read_from_ifd0(key, a, b, jpeg):
                    from_ifd0 += 1
                    continue
                differences += 1
                print("%s: %s: %r, but %r from %s" % (other, key, b.get(key), a.get(key), jpeg))
    print("%d differences in %d pairs of files with the same TIFF block (%d values a TIFF file reads from IFD0)"
          % (differences, len(pairs), from_ifd0))
    sys.exit(1 if differences else 0)


def main():
    args = sys.argv[1:]
    if len(args) == 3 and args[1] == "--same-block":
        same_block(args[0], load_manifest(args[0], args[2], "pairs"))
    if len(args) == 3 and args[1] == "--manifest":
        if not shutil.which("exiftool"):
            print("skipped: exiftool is not installed")
            sys.exit(SKIP)
        tessark, files = args[0], load_manifest(args[0], args[2], "files")
    else:
        tessark, files = args[0], args[1:]
    asked = [t for tags, _, _ in FIELDS.values() for t in tags] + DATE_TAGS
    asked += ["IFD0:" + t.split(":", 1)[1] for t in asked if t.startswith("ExifIFD:")]
    tags = sorted({"-" + t for t in asked})
    ref = json.loads(subprocess.run(["exiftool", "-n", "-j", "-G1"] + tags + files,
                                    capture_output=True, text=True, check=True).stdout)
    ref = {r["SourceFile"]: r for r in ref}
    differences = compared = 0
    seen = set()
    for got in host_records(tessark, files):
        seen.add(got["file"])
        want = ref.get(got["file"])
        if want is None or "error" in got:
            print("%s: not read by both: %s" % (got["file"], got.get("error")))
            differences += 1
            continue
        compared += len(FIELDS) + 3
        for difference in compare(got, want):
            differences += 1
            print("%s: %s" % (got["file"], difference))
    for name in files:
        if name not in seen:
            differences += 1
            print("%s: no line from tessark" % name)
    kinds = collections.Counter(os.path.basename(f).split(".", 1)[-1] for f in files)
    print("%d differences in %d values of %d files (%s)" % (differences, compared, len(files),
                                                         ", ".join("%s %d" % k for k in sorted(kinds.items()))))
    sys.exit(1 if differences else 0)


if __name__ == "__main__":
    main()
