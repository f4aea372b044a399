"""The Python module against the host and the library's contract."""

import concurrent.futures
import datetime
import errno
import fractions
import json
import os
import shutil
import subprocess
import time

import pytest

import tessark
from conftest import host_json


def without_file(record):
    return {k: v for k, v in record.items() if k != "file"}


def test_read_equals_host_line_by_path_and_by_bytes(cli, corpus_files, sample):
    files = corpus_files + [sample]
    lines = {r["file"]: r for r in host_json(cli, *files)}
    assert len(lines) == len(files)
    for f in files:
        expected = lines[f]
        if "error" in expected:
            with pytest.raises(tessark.Error) as e:
                tessark.read(f)
            assert e.value.code == expected["error"]["code"]
            continue
        by_path = tessark.read(f)
        assert by_path == expected, f
        # The same types too (26, not 26.0) and the same order of keys.
        assert json.dumps(by_path) == json.dumps(expected), f
        with open(f, "rb") as fh:
            by_bytes = tessark.read(fh.read())
        assert without_file(by_bytes) == without_file(expected), f


def test_read_equals_host_line_for_bytes_that_are_not_utf8(cli, sample, tmp_path):
    """A name with bytes that are not UTF-8 and a control character, and a
    make with a cut-short sequence, a control character and a stray byte:
    read gives exactly what json.loads makes of the host's line."""
    with open(sample, "rb") as fh:
        data = fh.read()
    assert data.count(b"ACME Optical") == 1
    data = data.replace(b"ACME Optical", b"AC\xe2\x82E\x01\xffptica")
    name = os.path.join(os.fsencode(tmp_path), b"caf\xe9\x1b\xe2\x82.jpg")
    with open(name, "wb") as fh:
        fh.write(data)
    path = os.fsdecode(name)
    [expected] = host_json(cli, path)
    assert expected["make"] == "AC\ufffd\ufffdE\x01\ufffdptica"
    by_path = tessark.read(path)
    assert json.dumps(by_path) == json.dumps(expected)
    assert by_path["file"] == path
    with tessark.open(path) as image:
        assert image.make == expected["make"]
    assert json.dumps(without_file(tessark.read(data))) == json.dumps(without_file(expected))


def test_open_typed_values(sample):
    info = tessark.read(sample)
    with tessark.open(sample) as image:
        assert image.exif
        assert image.make == info["make"]
        assert image.model == info["model"]
        assert isinstance(image.f_number, fractions.Fraction)
        assert [image.f_number.numerator, image.f_number.denominator] == info["f_number"] or \
            image.f_number == fractions.Fraction(*info["f_number"])
        assert image.date_taken == datetime.datetime.fromisoformat(info["date_taken"])
        assert image.flash_fired == info["flash"]
        assert image.texts == info["texts"]
        assert image.tag("ifd0", 271) == info["make"]  # Make
        assert image.tag("ifd0", 0xFFFF) is None
        with pytest.raises(ValueError):
            image.tag("nowhere", 271)
    # After close every query is None.
    assert image.make is None


@pytest.mark.parametrize("zone, written, expected", [
    ("UTC0", b"2010:02:30 12:00:00", None),  # 30 February
    ("UTC0", b"2024:06:15 25:61:00", None),
    ("UTC0", b"2024:00:15 12:00:00", None),  # month 00
    # The hour the change to daylight saving skips: the camera's clock.
    ("Europe/Berlin", b"2024:03:31 02:30:00", datetime.datetime(2024, 3, 31, 2, 30)),
])
def test_date_taken_of_impossible_and_skipped_clocks(sample, tmp_path, monkeypatch, zone, written, expected):
    with open(sample, "rb") as f:
        data = f.read()
    assert b"2024:06:15 14:30:45" in data
    path = tmp_path / "dated.jpg"
    path.write_bytes(data.replace(b"2024:06:15 14:30:45", written))
    monkeypatch.setenv("TZ", zone)
    time.tzset()
    try:
        with tessark.open(str(path)) as image:
            assert image.date_taken == expected
        info = tessark.read(str(path))
        want = expected.isoformat() if expected else None
        assert info["date_taken"] == want
        assert info["date_time_original"] == want
    finally:
        monkeypatch.undo()
        time.tzset()


def test_thumbnail_and_audio_bytes_equal_the_host_outputs(cli, sample, tmp_path):
    thumb, clip = tmp_path / "thumb.jpg", tmp_path / "clip.wav"
    subprocess.run([cli, "thumb", sample, "-o", str(thumb)], check=True)
    subprocess.run([cli, "audio", sample, "-o", str(clip)], check=True)
    with open(sample, "rb") as fh:
        data = fh.read()
    for source in (sample, data):
        with tessark.open(source) as image:
            assert image.thumbnail() == thumb.read_bytes()
            assert image.audio() == clip.read_bytes()
    # A JPEG without Exif data opens, with nothing in it.
    end = data.index(b"\xff\xdb")  # the first table after the APP segments
    with tessark.open(b"\xff\xd8" + data[end:]) as bare:
        assert not bare.exif
        assert bare.thumbnail() is None and bare.audio() is None and bare.make is None


@pytest.mark.parametrize("make_input, code, os_errno", [
    (lambda d: str(d / "missing.jpg"), tessark.ERR_FILE_IO, errno.ENOENT),
    (lambda d: str(d), tessark.ERR_FILE_IO, errno.EISDIR),
    (lambda d: (d / "text.jpg").write_text("not an image") and str(d / "text.jpg"),
     tessark.ERR_NOT_JPEG, 0),
])
def test_failures_raise_with_code_and_errno(tmp_path, make_input, code, os_errno):
    path = make_input(tmp_path)
    for call in (tessark.read, tessark.open):
        with pytest.raises(tessark.Error) as e:
            call(path)
        assert e.value.code == code
        assert e.value.errno == os_errno
        assert isinstance(e.value, OSError) == (os_errno != 0)


def test_transforms_and_thumbnail_switch(sample, tmp_path):
    dst = tmp_path / "turned.jpg"
    tessark.rotate(sample, dst, 90)
    with tessark.open(dst) as image:
        assert image.has_thumbnail  # turned with the picture
    with pytest.raises(tessark.Error) as e:
        tessark.rotate(sample, tmp_path / "x.jpg", 45)
    assert e.value.code == tessark.ERR_BAD_ANGLE

    copy = tmp_path / "copy.jpg"
    shutil.copyfile(sample, copy)
    tessark.hide_thumbnail(copy)
    assert tessark.read(copy)["thumbnail"] is False
    tessark.show_thumbnail(copy)
    assert tessark.read(copy)["thumbnail"] is True
    tessark.flip(copy, tmp_path / "flipped.jpg", vertical=True)
    assert os.path.getsize(tmp_path / "flipped.jpg") > 0


def test_thread_pool_reads_agree_with_serial(sample, tmp_path, capsys):
    """2,000 files read by 4 threads give what one thread gives. The library
    works without the GIL, so the pool reads in parallel; the speed-up is
    printed, with the machine's load (timings are for the benchmarks, not
    asserted here)."""
    files = []
    for i in range(2000):
        p = tmp_path / f"img{i:04d}.jpg"
        shutil.copyfile(sample, p)
        files.append(str(p))
    serial_times, pool_times, list_times = [], [], []
    lists = [files[i:i + 50] for i in range(0, len(files), 50)]
    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        for _ in range(3):  # the best of three, the machine being shared
            t0 = time.perf_counter()
            serial = [tessark.read(f) for f in files]
            t1 = time.perf_counter()
            parallel = list(pool.map(tessark.read, files))
            t2 = time.perf_counter()
            by_lists = [r for part in pool.map(tessark.read_many, lists) for r in part]
            t3 = time.perf_counter()
            assert parallel == serial
            assert by_lists == serial
            serial_times.append(t1 - t0)
            pool_times.append(t2 - t1)
            list_times.append(t3 - t2)
    one, four, four_lists = min(serial_times), min(pool_times), min(list_times)
    with capsys.disabled():
        print(f"\n2000 files: 1 thread {one:.3f} s, 4 threads {four:.3f} s, speed-up {one / four:.2f}x; "
              f"4 threads on lists of 50 (read_many) {four_lists:.3f} s, speed-up {one / four_lists:.2f}x "
              f"({os.cpu_count()} CPUs, load average {os.getloadavg()[0]:.1f})")


@pytest.mark.parametrize("lang, flash, seconds", [
    ("en", "yes", " s"),      # English
    ("fr", "yes", " s"),      # no table: English
    ("zh", "是", " 秒"),      # the library's own table, as its C++ exports give it
    ("zh_CN", "是", " 秒"),
])
def test_texts_in_a_language(sample, lang, flash, seconds):
    with tessark.open(sample) as image:
        texts = image.texts_in(lang)
        assert list(texts) == list(tessark.TEXT_KEYS)
        assert image.flash_fired  # the sample's flash fired
        assert texts["flash"] == flash
        assert texts["exposure_time"].endswith(seconds)
        assert texts["f_number"] == image.texts_in("en")["f_number"]  # the numbers are the same
