"""What a source may be (path, tessark.Path, content, file-like object),
the error classes and their travel through other processes, and the
image's hold on its handle while other threads close it."""

import concurrent.futures
import errno
import io
import json
import os
import pickle
import shutil
import stat
import threading

import pytest

import tessark


class CountingFile(io.BytesIO):
    """A file-like object that counts the bytes read from it."""

    def __init__(self, data):
        super().__init__(data)
        self.bytes_read = 0

    def read(self, n=-1):
        out = super().read(n)
        self.bytes_read += len(out)
        return out


def test_every_kind_of_source_gives_the_same_record(sample, tmp_path):
    data = open(sample, "rb").read()
    expected = tessark.read(sample)
    odd = os.path.join(os.fsencode(tmp_path), b"caf\xe9 [1] ?.jpg")
    shutil.copyfile(sample, odd)
    counting = CountingFile(data)
    with open(sample, "rb") as fh:
        by_file = tessark.read(fh)
    cases = [
        (tessark.read(tessark.Path(os.fsencode(sample))), sample),
        (tessark.read(tessark.Path(odd)), os.fsdecode(odd)),
        (tessark.read(__import__("pathlib").Path(sample)), sample),
        (by_file, sample),  # an open file is named by its name
        (tessark.read(counting), None),
        (tessark.read(data), None),
    ]
    for got, name in cases:
        assert got["file"] == name
        assert {k: v for k, v in got.items() if k != "file"} == \
            {k: v for k, v in expected.items() if k != "file"}
    # Only the head of the file is read, not the whole picture's worth.
    assert counting.bytes_read <= 12 * 1024 + 4 * 1024
    with tessark.open(io.BytesIO(data)) as image:
        assert image.make == expected["make"] and image.thumbnail() is not None


def test_a_failing_file_like_object_raises_its_own_error(sample):
    data = open(sample, "rb").read()

    class Broken(io.BytesIO):
        def read(self, n=-1):
            raise ConnectionResetError("peer went away")

    for call in (tessark.read, tessark.open, tessark.record):
        with pytest.raises(ConnectionResetError):
            call(Broken(data))
    # Data that end early are read as the same bytes in memory are.
    for cut in (0, 3, 200, 2000):
        assert tessark.record(io.BytesIO(data[:cut])) == tessark.record(data[:cut])


@pytest.mark.parametrize("call", [
    lambda p: tessark.read(p),
    lambda p: tessark.open(p),
    lambda p: tessark.record(p),
    lambda p: tessark.read_many([p]),
    lambda p: tessark.rotate(p, p + ".out", 90),
    lambda p: tessark.rotate("x.jpg", p, 90),
    lambda p: tessark.hide_thumbnail(p),
    lambda p: tessark.read(tessark.Path(os.fsencode(p))),
])
def test_a_nul_inside_a_path_is_refused(sample, tmp_path, call):
    cut = str(tmp_path / "out.jpg")
    shutil.copyfile(sample, cut)
    with pytest.raises(ValueError):
        call(cut + "\0.safe")
    assert sorted(os.listdir(tmp_path)) == ["out.jpg"]


def error_cases(tmp_path):
    locked = tmp_path / "locked.jpg"
    locked.write_bytes(b"\xff\xd8\xff")
    locked.chmod(0)
    return [
        (str(tmp_path / "missing.jpg"), tessark.FileNotFoundError, FileNotFoundError, errno.ENOENT),
        (str(tmp_path), tessark.IsADirectoryError, IsADirectoryError, errno.EISDIR),
        (str(locked), tessark.PermissionError, PermissionError, errno.EACCES),
    ]


def test_os_failures_are_the_builtin_classes_and_tessark_errors(tmp_path):
    for path, cls, builtin, number in error_cases(tmp_path):
        if number == errno.EACCES and os.access(path, os.R_OK):
            continue  # root reads any file
        for call in (tessark.read, tessark.open):
            with pytest.raises(builtin) as e:
                call(path)
            err = e.value
            assert type(err) is cls and isinstance(err, tessark.Error) and isinstance(err, OSError)
            assert (err.code, err.errno, err.filename) == (tessark.ERR_FILE_IO, number, path)
            assert err.message == os.strerror(number)
            assert str(err) == f"{path}: error {tessark.ERR_FILE_IO}: {os.strerror(number)}"


def test_every_error_has_its_message(sample, tmp_path):
    with pytest.raises(tessark.Error) as e:
        tessark.rotate(sample, str(tmp_path / "x.jpg"), 45)
    assert e.value.code == tessark.ERR_BAD_ANGLE
    assert e.value.message and not str(e.value).endswith(": ")


def raise_for(path, angle=None):
    """Runs in another process: the error tessark raises there."""
    if angle is not None:
        return tessark.rotate(path, path + ".turned", angle)
    return tessark.read(path)


def test_errors_pickle_to_themselves_through_a_process_pool(sample, tmp_path):
    cases = [((p,), cls) for p, cls, _, n in error_cases(tmp_path)
             if not (n == errno.EACCES and os.access(p, os.R_OK))]
    text = tmp_path / "text.jpg"
    text.write_text("not an image")
    cases += [((str(text),), tessark.Error), ((sample, 45), tessark.Error)]
    with concurrent.futures.ProcessPoolExecutor(2) as pool:
        futures = [(pool.submit(raise_for, *args), args, cls) for args, cls in cases]
        for future, args, cls in futures:
            with pytest.raises(cls) as e:
                future.result(timeout=60)
            here = None
            try:
                raise_for(*args)
            except tessark.Error as local:
                here = local
            got = e.value
            assert type(got) is type(here) is cls
            assert (got.code, got.message, got.errno, got.filename, str(got)) == \
                (here.code, here.message, here.errno, here.filename, str(here))
            again = pickle.loads(pickle.dumps(got))
            assert type(again) is cls and str(again) == str(got) and again.errno == got.errno


def test_container_and_queries_hold_the_image_while_another_thread_closes_it(sample):
    """Each round opens the image, starts threads asking for the container
    and values, and closes it under them: every answer is a value or None,
    never a read of a freed handle (which ASan builds of the module catch)."""
    data = open(sample, "rb").read()
    for _ in range(200):
        image = tessark.open(data)
        start = threading.Barrier(4)
        answers = []

        def ask():
            start.wait()
            for _ in range(20):
                answers.append((image.container, image.make, image.exif))

        threads = [threading.Thread(target=ask) for _ in range(3)]
        for t in threads:
            t.start()
        start.wait()
        image.close()
        for t in threads:
            t.join()
        for container, make, _ in answers:
            assert container == "jpeg"
            assert make in (None, "ACME Optical")


def test_version_is_the_distributions():
    assert tessark.__version__ and tessark.__version__[0].isdigit()
