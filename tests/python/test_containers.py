"""Images of other containers (PNG, WebP, HEIC, TIFF) through the module,
against the host. The images are made by outside tools from the project's
sample; a missing tool skips the containers that need it."""

import fractions
import shutil
import subprocess

import pytest

import tessark
from conftest import host_json

# container name in the records -> file name extension and how it is made:
# the pixels by ImageMagick, heif-enc or cwebp, then the sample's TIFF block
# written in by exiftool (a TIFF file gets the sample's tags in directories
# of its own).
KINDS = {
    "png": ("png", ["convert"]),
    "webp": ("webp", ["convert", "cwebp"]),
    "heif": ("heic", ["convert", "heif-enc"]),
    "tiff": ("tif", ["convert"]),
}


def run(*args):
    subprocess.run(list(args), check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


@pytest.fixture(scope="session")
def images(cli, sample, tmp_path_factory):
    """container -> path of an image holding the sample's Exif."""
    if not shutil.which("exiftool"):
        pytest.skip("exiftool is not installed")
    d = tmp_path_factory.mktemp("containers")
    block = str(d / "sample.exif")
    with open(block, "wb") as f:
        f.write(subprocess.run(["exiftool", "-b", "-Exif", sample], capture_output=True, check=True).stdout)
    made = {}
    for container, (ext, tools) in KINDS.items():
        if not all(shutil.which(t) for t in tools):
            continue
        out = str(d / ("sample." + ext))
        png = str(d / "pixels.png")
        run("convert", sample, "-strip", "-resize", "64x48", png)
        if ext == "webp":
            run("cwebp", "-quiet", png, "-o", out)
        elif ext == "heic":
            run("heif-enc", "-q", "50", png, "-o", out)
        else:
            run("convert", png, "-compress", "none", out)
        if ext == "tif":
            run("exiftool", "-q", "-overwrite_original", "-TagsFromFile", sample, "-all:all", out)
        else:
            run("exiftool", "-q", "-overwrite_original", "-Exif<=" + block, out)
        made[container] = out
    if not made:
        pytest.skip("no outside tool to make images with")
    probe = host_json(cli, next(iter(made.values())))
    if not probe or "container" not in probe[0]:
        pytest.skip("this tessark reads JPEG files only")
    return made


def test_read_and_record_equal_the_host_line_by_path_and_by_bytes(cli, sample, images):
    lines = {r["file"]: r for r in host_json(cli, sample, *images.values())}
    assert lines[sample]["container"] == "jpeg"
    assert tessark.read(sample)["container"] == "jpeg"
    for container, path in images.items():
        expected = lines[path]
        assert "error" not in expected, expected
        assert expected["container"] == container
        assert expected["make"] and expected["f_number"]
        assert tessark.read(path) == expected
        assert tessark.record(path) == expected
        with open(path, "rb") as f:
            data = f.read()
        assert tessark.read(data) == dict(expected, file=None)
        assert tessark.record(data, name="x") == dict(expected, file="x")
        assert tessark.is_image(data)


def test_open_answers_as_the_record_says(images):
    for container, path in images.items():
        info = tessark.read(path)
        with open(path, "rb") as f:
            data = f.read()
        for source in (path, data):
            with tessark.open(source) as image:
                assert image.exif
                assert image.container == container
                assert image.make == info["make"]
                assert image.model == info["model"]
                assert image.f_number == fractions.Fraction(*info["f_number"])
                assert image.texts == info["texts"]
                assert image.has_thumbnail == info["thumbnail"]
