#!/usr/bin/env python3
"""Makes images of every container with outside tools, for the comparisons.

usage: container_files.py OUT_DIR TESSARK [--builder PROGRAM] [JPEG ...]

It copies each source JPEG (those named, and the host's own sample) to
jpeg/NAME.jpg and writes from it:
  tagged/NAME.png .webp .heic .avif .msb.tif .lsb.tif .dng .msb.dng
      pixels from ImageMagick, heif-enc or cwebp, then every tag of the
      source copied in by `exiftool -TagsFromFile SOURCE -all:all` (exiftool
      writes a TIFF block of its own: PNG eXIf, WebP VP8X + EXIF, the HEIF
      Exif item, the TIFF's own directories); the DNG files also get a
      DNGVersion and, when the source has one, its thumbnail as an IFD1 JPEG;
  same/NAME.png .webp .heic .avif
      the source's TIFF block written in unchanged (`-Exif<=BLOCK`);
  same/NAME.im.png .im.webp
      ImageMagick's conversion of the source, which carries its block over
      (PNG: an eXIf chunk after the image data);
  same/NAME.lsb.tif.jpg .msb.tif.jpg
      a JPEG whose Exif segment holds the whole tagged TIFF file.
With --builder, PROGRAM (tessark_container_samples) writes builder/: one
camera block in every layout of every container, beside a JPEG holding it
(these need no outside tool).
And manifest.json: {"files": [every file made], "pairs": [[JPEG, OTHER],
...], "skipped": [why something was not made]}. An outside tool's pair is
listed only when exiftool reads back the same TIFF block from both files. A
missing tool leaves out what needs it; nothing here fails because a tool is
absent.
"""
import base64
import json
import os
import shutil
import struct
import subprocess
import sys

EXIF_SEGMENT_MAX = 65533 - 6  # an APP1 length field, less "Exif\0\0"


def run(*args, **kw):
    return subprocess.run(list(args), capture_output=True, **kw)


def have(tool):
    return shutil.which(tool) is not None


class Exiftool:
    """One exiftool process for a batch of writes (-@ with -execute)."""

    def __init__(self):
        self.ops = []

    def add(self, *args):
        self.ops.append(["-q", "-q", "-m", "-overwrite_original"] + list(args))

    def flush(self, work):
        if not self.ops:
            return
        argfile = os.path.join(work, "exiftool.args")
        with open(argfile, "w") as f:
            for op in self.ops:
                f.write("\n".join(op) + "\n-execute\n")
        run("exiftool", "-@", argfile)  # failures show as files without the block
        self.ops = []


def read_back(paths, work):
    """What exiftool finds in each file, in one process: {path: {"block":
    the TIFF block or b"", "thumb": the IFD1 thumbnail or b"", "tags":
    whether it sees Exif tags at all}}."""
    if not paths:
        return {}
    listing = os.path.join(work, "read-back.txt")
    with open(listing, "w") as f:
        f.write("\n".join(paths) + "\n")
    out = run("exiftool", "-j", "-b", "-G1", "-Exif", "-IFD1:ThumbnailImage", "-ExifIFD:ExifVersion",
              "-IFD0:Make", "-@", listing).stdout

    def binary(value):
        return base64.b64decode(value[7:]) if isinstance(value, str) and value.startswith("base64:") else b""
    found = {}
    for r in json.loads(out or b"[]"):
        block = binary(r.get("EXIF:EXIF"))
        found[r["SourceFile"]] = {"block": block, "thumb": binary(r.get("IFD1:ThumbnailImage")),
                                  "tags": bool(block) or "ExifIFD:ExifVersion" in r or "IFD0:Make" in r}
    return found


def tiff_ifd1_thumbnail(path, thumb):
    """Appends an IFD1 holding a JPEG thumbnail (Compression 6 and the
    JPEGInterchangeFormat pair) to a TIFF file whose IFD0 is the last."""
    data = bytearray(open(path, "rb").read())
    order = "<" if data[:2] == b"II" else ">"
    ifd0 = struct.unpack_from(order + "I", data, 4)[0]
    count = struct.unpack_from(order + "H", data, ifd0)[0]
    link = ifd0 + 2 + 12 * count
    if struct.unpack_from(order + "I", data, link)[0] != 0:
        return False
    if len(data) % 2:
        data += b"\0"
    ifd1 = len(data)
    start = ifd1 + 2 + 3 * 12 + 4
    entries = [(259, 3, 1, 6), (513, 4, 1, start), (514, 4, 1, len(thumb))]
    data += struct.pack(order + "H", len(entries))
    for tag, kind, n, value in entries:
        if kind == 3:
            data += struct.pack(order + "HHIH2x", tag, kind, n, value)
        else:
            data += struct.pack(order + "HHII", tag, kind, n, value)
    data += struct.pack(order + "I", 0) + thumb
    struct.pack_into(order + "I", data, link, ifd1)
    open(path, "wb").write(bytes(data))
    return True


def jpeg_with_block(base_jpeg, block, out):
    """base_jpeg with an Exif APP1 segment holding block, right after SOI."""
    data = open(base_jpeg, "rb").read()
    payload = b"Exif\0\0" + block
    open(out, "wb").write(data[:2] + b"\xff\xe1" + struct.pack(">H", len(payload) + 2) + payload + data[2:])


def main():
    out_dir, tessark, sources = sys.argv[1], sys.argv[2], sys.argv[3:]
    builder = None
    if sources[:1] == ["--builder"]:
        builder, sources = sources[1], sources[2:]
    manifest = {"files": [], "pairs": [], "skipped": []}
    skipped = manifest["skipped"]
    work = os.path.join(out_dir, "work")
    for d in ("jpeg", "tagged", "same", "work", "builder"):
        shutil.rmtree(os.path.join(out_dir, d), ignore_errors=True)
        os.makedirs(os.path.join(out_dir, d))
    if builder:
        # Every layout of the builder's camera block, beside a JPEG holding it.
        # exiftool is no judge of a layout it does not read (an Exif item in
        # idat, a compressed iTXt profile); the pairs still hold those.
        listing = run(builder, os.path.join(out_dir, "builder"), check=True).stdout.decode()
        lines = [line.split("\t") for line in listing.splitlines()]
        seen = read_back([other for _, other in lines], work) if have("exiftool") else {}
        for jpeg, other in lines:
            if seen.get(other, {}).get("tags"):
                manifest["files"].append(other)
            else:
                skipped.append("%s: from the comparison with exiftool: it reads no Exif there" % other)
            if other != jpeg:
                manifest["pairs"].append([jpeg, other])

    def finish():
        with open(os.path.join(out_dir, "manifest.json"), "w") as f:
            json.dump(manifest, f, indent=1)
        for line in skipped:
            print("left out:", line)
        print("%d files, %d same-block pairs" % (len(manifest["files"]), len(manifest["pairs"])))

    missing = [t for t in ("exiftool", "convert") if not have(t)]
    if missing:
        skipped.append("everything: %s not installed" % ", ".join(missing))
        return finish()

    # Private copies of the sources: no other reader of the originals can
    # hold them while the comparisons run.
    sample = os.path.join(out_dir, "jpeg", "tessark-sample.jpg")
    copies = [sample] if run(tessark, "sample", sample).returncode == 0 else []
    names = {}
    for s in sources:
        stem = os.path.splitext(os.path.basename(s))[0]
        stem = stem if stem not in names.values() else "%s-%d" % (stem, len(names))
        names[s] = stem
        copies.append(os.path.join(out_dir, "jpeg", stem + ".jpg"))
        shutil.copyfile(s, copies[-1])
    sources = copies
    names = {s: os.path.splitext(os.path.basename(s))[0] for s in sources}
    if not sources:
        skipped.append("everything: no source JPEG")
        return finish()

    # Pixels, made once from the first source, small so that encoding is quick.
    base = {}
    png = os.path.join(work, "base.png")
    if run("convert", sources[0], "-strip", "-resize", "64x48", png).returncode != 0:
        skipped.append("everything: convert cannot read %s" % sources[0])
        return finish()
    base["png"] = png
    for order in ("msb", "lsb"):
        tif = os.path.join(work, "base.%s.tif" % order)
        if run("convert", png, "-define", "tiff:endian=" + order, "-compress", "none", tif).returncode == 0:
            base[order + ".tif"] = tif
    jpg = os.path.join(work, "base.jpg")
    run("convert", png, "-strip", "-quality", "80", jpg)
    if have("heif-enc"):
        for ext, flag in (("heic", []), ("avif", ["-A"])):
            f = os.path.join(work, "base." + ext)
            if run("heif-enc", *flag, "-q", "50", png, "-o", f).returncode == 0 and os.path.getsize(f) > 0:
                base[ext] = f
            else:
                skipped.append("%s: heif-enc has no encoder for it here" % ext)
    else:
        skipped.append("heic, avif: heif-enc (libheif-examples) not installed")
    if have("cwebp"):
        f = os.path.join(work, "base.webp")
        if run("cwebp", "-quiet", png, "-o", f).returncode == 0:
            base["webp"] = f
    else:
        skipped.append("webp: cwebp (webp) not installed")

    tool = Exiftool()
    made = []      # (path, the source whose block it carries unchanged, or None)
    source = read_back(sources, work)
    blocks = {}
    for s in sources:
        stem = names[s]
        if not source.get(s, {}).get("block"):
            skipped.append("%s: exiftool finds no TIFF block in it" % s)
            continue
        manifest["files"].append(s)
        blocks[s] = os.path.join(work, stem + ".exif")
        open(blocks[s], "wb").write(source[s]["block"])
        for ext, pixels in base.items():
            target = os.path.join(out_dir, "tagged", "%s.%s" % (stem, ext))
            shutil.copyfile(pixels, target)
            tool.add("-TagsFromFile", s, "-all:all", target)
            made.append((target, None))
            if ext in ("png", "webp", "heic", "avif"):
                target = os.path.join(out_dir, "same", "%s.%s" % (stem, ext))
                shutil.copyfile(pixels, target)
                tool.add("-Exif<=" + blocks[s], target)
                made.append((target, s))
        for ext in ("png", "webp"):
            target = os.path.join(out_dir, "same", "%s.im.%s" % (stem, ext))
            if run("convert", s, "-resize", "32x24", target).returncode == 0:
                made.append((target, s))
    tool.flush(work)

    # DNG-like files: a tagged TIFF with a DNGVersion and, when the source
    # has a JPEG thumbnail, that thumbnail in an IFD1.
    thumbs = {}
    for s in blocks:
        for order, ext in (("lsb", "dng"), ("msb", "msb.dng")):
            tif = os.path.join(out_dir, "tagged", "%s.%s.tif" % (names[s], order))
            if not os.path.exists(tif):
                continue
            target = os.path.join(out_dir, "tagged", "%s.%s" % (names[s], ext))
            shutil.copyfile(tif, target)
            tool.add("-DNGVersion=1 4 0 0", target)
            made.append((target, None))
            if source[s]["thumb"].startswith(b"\xff\xd8"):
                thumbs[target] = source[s]["thumb"]
    tool.flush(work)
    for target, thumb in thumbs.items():
        tiff_ifd1_thumbnail(target, thumb)

    found = read_back([t for t, _ in made if os.path.exists(t)], work)
    for target, carries in made:
        if not found.get(target, {}).get("tags"):
            skipped.append("%s: the outside tools wrote no Exif into it" % target)
            continue
        manifest["files"].append(target)
        if carries is None:
            continue
        if found[target]["block"] == source[carries]["block"]:
            manifest["pairs"].append([carries, target])
        else:
            skipped.append("%s: same-block pair: the tool changed the block" % target)

    # A TIFF file is its own block: the same bytes as a JPEG's Exif segment.
    if os.path.exists(jpg):
        for s in blocks:
            for order in ("lsb", "msb"):
                tif = os.path.join(out_dir, "tagged", "%s.%s.tif" % (names[s], order))
                if tif not in manifest["files"]:
                    continue
                block = open(tif, "rb").read()
                if len(block) > EXIF_SEGMENT_MAX:
                    skipped.append("%s: too large for an Exif segment" % tif)
                    continue
                target = os.path.join(out_dir, "same", os.path.basename(tif) + ".jpg")
                jpeg_with_block(jpg, block, target)
                manifest["files"].append(target)
                manifest["pairs"].append([target, tif])
    return finish()


if __name__ == "__main__":
    main()
