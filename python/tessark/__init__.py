"""Exif metadata of camera and phone JPEG files, through the tessark library.

    import tessark
    info = tessark.read("photo.jpg")           # the same dict as `tessark info --json`
    with tessark.open("photo.jpg") as image:   # typed values, None where absent
        print(image.make, image.f_number, image.date_taken)
        thumb = image.thumbnail()              # JPEG bytes or None

What a function takes as its source:
  - a path: str, or any os.PathLike (pathlib.Path); a path given as bytes
    (os.fsencode) is tessark.Path(b"..."), since bytes are content. A name
    that is not UTF-8 reaches the file unchanged; a NUL inside a path raises
    ValueError (the C library would end the name there).
  - the file's content: bytes, bytearray or memoryview;
  - a file-like object opened for binary reading with read() and seek()
    (an open file, io.BytesIO, an fsspec file): only the ranges the
    metadata need are read, as from a local file.
The functions that write (rotate, flip, auto_orient, the thumbnail switch)
take paths only.

Failures raise tessark.Error; where the operating system gave the reason it
is also the built-in class (FileNotFoundError, PermissionError,
IsADirectoryError, else OSError). The library's work runs without the GIL,
so a thread pool reads files in parallel.
"""

from __future__ import annotations

import builtins as _builtins
import datetime as _datetime
import errno as _errno
import os as _os
from fractions import Fraction as _Fraction
from typing import Any, Dict, Iterable, List, Optional, Tuple, Union

from . import _tessark

__version__ = _tessark.__version__

__all__ = [
    "Error", "Path", "Image", "read", "read_many", "record", "record_many", "is_image", "open", "rotate", "flip",
    "auto_orient", "hide_thumbnail", "show_thumbnail", "TEXT_KEYS", "IMAGE_EXTENSIONS", "has_image_name",
]

PathOrBytes = Union[str, bytes, bytearray, memoryview, "_os.PathLike[str]"]

def _installed_camera_data() -> Optional[str]:
    """PREFIX/share/tessark/Camera.dat beside the installed package
    (PREFIX/lib/pythonX.Y/site-packages/tessark, or BUILD/python/tessark in a
    build tree), as the host uses it: the camera table installed with the
    project stands in for a private one."""
    here = _os.path.dirname(_os.path.abspath(__file__))
    for up in (0, 4, 2):  # 0: a wheel's tessark/share/tessark
        root = here
        for _ in range(up):
            root = _os.path.dirname(root)
        path = _os.path.join(root, "share", "tessark", "Camera.dat")
        if _os.access(path, _os.R_OK):
            return path
    return None


_camera_data = _installed_camera_data()
if _camera_data:
    _tessark.set_camera_data_fallback(_camera_data)

# The display texts in the order of their ids (1000 to 1010), under the keys
# of `tessark info --json`.
TEXT_KEYS = (
    "date", "time", "flash", "shutter_speed", "aperture", "focal_length",
    "focal_35mm", "dimension", "exposure_time", "f_number", "exposure_bias",
)

# The rules of the 35 mm equivalent (TSK_FOCAL_ of tessark/extra.h).
_FOCAL_SOURCES = {1: "file", 2: "camera table", 3: "sensor", 4: "user factor"}

# Error codes of the library (tessark/tessark.h).
ERR_MEMORY = 1001
ERR_BAD_STRING_ID = 3002
ERR_BAD_ANGLE = 3200
ERR_PATH_TOO_LONG = 4014
ERR_FILE_IO = 4020
ERR_NOT_JPEG = 5000


class Error(Exception):
    """A failure the library reported: `code` (a TSK_ERR_ code), `message`
    (the reason in words, never empty), `errno` (0 when the operating system
    gave no reason) and `filename` (None when no file is concerned).

    A failure with an OS reason is raised as a class that is also the
    built-in one: tessark.FileNotFoundError (ENOENT), tessark.PermissionError
    (EACCES, EPERM), tessark.IsADirectoryError (EISDIR), else tessark.OSError,
    so `except FileNotFoundError` and `except OSError` work as usual. Every
    class pickles to itself with the same four values, so an error raised in
    a process pool or on a Dask worker reaches the caller unchanged."""

    def __init__(self, code: int, message: str, errno: int = 0, filename: Optional[str] = None):
        super().__init__(code, message)
        self.code = code
        self.message = message
        self.errno = errno
        self.filename = filename

    def __reduce__(self):
        return (type(self), (self.code, self.message, self.errno, self.filename), self.__dict__)

    def __str__(self) -> str:
        where = f"{self.filename}: " if self.filename else ""
        return f"{where}error {self.code}: {self.message}"


class OSError(Error, _builtins.OSError):  # noqa: A001 - a tessark.Error that is also an OSError
    """tessark.Error raised for a failure whose operating-system reason is known."""

    def __init__(self, code: int, message: str, errno: int, filename: Optional[str] = None):
        _builtins.OSError.__init__(self, errno, message, filename)
        self.code = code
        self.message = message
        self.filename = filename

    __reduce__ = Error.__reduce__
    __str__ = Error.__str__


class FileNotFoundError(OSError, _builtins.FileNotFoundError):  # noqa: A001
    """The file is not there (ENOENT)."""


class PermissionError(OSError, _builtins.PermissionError):  # noqa: A001
    """The file may not be read or written (EACCES, EPERM)."""


class IsADirectoryError(OSError, _builtins.IsADirectoryError):  # noqa: A001
    """A directory where a file was expected (EISDIR)."""


# The name the class had before it was split by reason.
OSErrorWithCode = OSError

_OS_ERROR_CLASSES = {
    _errno.ENOENT: FileNotFoundError,
    _errno.EACCES: PermissionError,
    _errno.EPERM: PermissionError,
    _errno.EISDIR: IsADirectoryError,
}


def _error(code: int, message: str, errno: int = 0, filename: Optional[str] = None) -> Error:
    if errno:
        return _OS_ERROR_CLASSES.get(errno, OSError)(code, message, errno, filename)
    return Error(code, message, 0, filename)


def _translate(exc: BaseException, filename: Optional[str]) -> Error:
    code, message, err = exc.args
    return _error(code, message, err, filename)


def _fspath(path: Any) -> str:
    p = _os.fspath(path)
    if isinstance(p, bytes):
        return _os.fsdecode(p)
    return p


class Path(_os.PathLike):
    """A path given as its bytes (bytes alone are a file's content):
    tessark.read(tessark.Path(os.fsencode(name)))."""

    __slots__ = ("_path",)

    def __init__(self, path: Union[bytes, str, "_os.PathLike"]):
        self._path = _os.fsencode(_os.fspath(path))

    def __fspath__(self) -> bytes:
        return self._path

    def __repr__(self) -> str:
        return f"tessark.Path({self._path!r})"

    def __eq__(self, other) -> bool:
        return isinstance(other, Path) and other._path == self._path

    def __hash__(self) -> int:
        return hash(self._path)

    def __reduce__(self):
        return (Path, (self._path,))


def _native_path(path: Any) -> bytes:
    """The path's bytes, as the library takes them: a name that is not UTF-8
    (str with surrogate escapes, or bytes) reaches the file unchanged. A NUL
    inside would end the name early in the library: ValueError."""
    if isinstance(path, (bytes, bytearray, memoryview)):
        raise TypeError("a path is str or os.PathLike; bytes are a file's content (use tessark.Path(b) for a bytes path)")
    p = _os.fsencode(_os.fspath(path))
    if b"\0" in p:
        raise ValueError(f"embedded null byte in path {p!r}")
    return p


def _is_content(source: Any) -> bool:
    return isinstance(source, (bytes, bytearray, memoryview))


def _is_file_like(source: Any) -> bool:
    return not isinstance(source, (str, _os.PathLike)) and hasattr(source, "read") and hasattr(source, "seek")


def _file_reader(f: Any):
    """(fetch, length) over a binary file-like object: fetch(offset, size)
    gives the bytes there, fewer only at its end."""
    length = f.seek(0, _os.SEEK_END)
    if length is None:  # some objects' seek returns nothing
        length = f.tell()

    def fetch(offset: int, size: int) -> bytes:
        f.seek(offset)
        return f.read(size)

    return fetch, length


def _file_like_name(f: Any) -> Optional[str]:
    name = getattr(f, "name", None)
    if isinstance(name, bytes):
        return _os.fsdecode(name)
    return name if isinstance(name, str) else None


def _fraction(pair) -> Optional[_Fraction]:
    """A stored rational as a Fraction; None when absent or its denominator is 0."""
    if pair is None or pair[1] == 0:
        return None
    return _Fraction(pair[0], pair[1])


class Image:
    """An open image file: typed Exif values, display texts, thumbnail and
    sound clip. Use it as a context manager (tessark.open) or call close().

    Values the file does not hold are None. Rationals are fractions.Fraction
    (None when the stored denominator is 0; the raw pair is in `raw`)."""

    def __init__(self, source: PathOrBytes):
        self._name = None
        try:
            if _is_content(source):
                self._native = _tessark.Image.from_bytes(bytes(source))
            elif _is_file_like(source):
                self._name = _file_like_name(source)
                self._native = _tessark.Image(*_file_reader(source))
            else:
                self._name = _fspath(source)
                self._native = _tessark.Image(_native_path(source))
        except _tessark.NativeError as exc:
            raise _translate(exc, self._name) from None

    # Context manager: the file is closed (and its hold dropped) on exit.
    def __enter__(self) -> "Image":
        return self

    def __exit__(self, *exc) -> None:
        self.close()

    def close(self) -> None:
        """Closes the file. Queries after close return None."""
        self._native.close()

    def _ask(self, name: str, *args):
        try:
            return getattr(self._native, name)(*args)
        except _tessark.NativeError as exc:
            raise _translate(exc, self._name) from None

    @property
    def exif(self) -> bool:
        """False for an image that carries no Exif data."""
        return self._native.exif

    @property
    def container(self) -> str:
        """What the Exif block was found in: "jpeg", "heif" (HEIC, HEIF,
        AVIF), "tiff" (TIFF and TIFF-based raw files), "png" or "webp"."""
        return self._native.container

    @property
    def make(self) -> Optional[str]:
        return self._ask("make")

    @property
    def model(self) -> Optional[str]:
        return self._ask("model")

    @property
    def date_taken(self) -> Optional[_datetime.datetime]:
        """DateTimeOriginal as a naive local datetime: the clock the camera
        wrote. None without a date, and for one the calendar has not (30
        February, 25:61)."""
        fields = self._ask("date_taken")
        if fields is None:
            return None
        return _datetime.datetime(*fields)

    @property
    def flash_fired(self) -> Optional[bool]:
        return self._ask("flash_fired")

    @property
    def aperture(self) -> Optional[_Fraction]:
        """ApertureValue (APEX)."""
        return _fraction(self._ask("aperture"))

    @property
    def shutter_speed(self) -> Optional[_Fraction]:
        """ShutterSpeedValue (APEX)."""
        return _fraction(self._ask("shutter_speed"))

    @property
    def exposure_time(self) -> Optional[_Fraction]:
        """ExposureTime in seconds."""
        return _fraction(self._ask("exposure_time"))

    @property
    def f_number(self) -> Optional[_Fraction]:
        return _fraction(self._ask("f_number"))

    @property
    def focal_length(self) -> Optional[_Fraction]:
        """FocalLength in millimetres."""
        return _fraction(self._ask("focal_length"))

    @property
    def dimensions(self) -> Optional[tuple]:
        """(PixelXDimension, PixelYDimension); a file that stores only one
        of them gives None for the other."""
        return self._ask("dimensions")

    @property
    def focal_35mm(self) -> Optional[float]:
        """The 35 mm equivalent focal length the library computes."""
        v = self._ask("focal_35mm")
        return None if v is None else v[0]

    @property
    def focal_35mm_detected(self) -> Optional[bool]:
        """False when the 35 mm value is the user-wide factor's guess."""
        v = self._ask("focal_35mm")
        return None if v is None else v[1]

    @property
    def focal_35mm_source(self) -> Optional[str]:
        """The rule that gave the 35 mm value: "file", "camera table",
        "sensor" or "user factor", as in `read()`'s focal_35mm."""
        v = self._ask("focal_35mm")
        return None if v is None else _FOCAL_SOURCES.get(v[2])

    @property
    def raw(self) -> Dict[str, Any]:
        """The rationals as (numerator, denominator) pairs, the first value
        read at its stored type (signed for SRATIONAL; a DOUBLE or FLOAT as
        its simplest fraction, a SHORT or LONG over 1)."""
        return {name: self._ask(name) for name in
                ("aperture", "shutter_speed", "exposure_time", "f_number", "focal_length")}

    @property
    def texts(self) -> Dict[str, Optional[str]]:
        """The library's ready-to-show texts, by the keys of TEXT_KEYS, as
        the record's "texts" holds them: in the language of LC_MESSAGES where
        the library has a table for it, else in English."""
        return self.texts_in(None)

    def texts_in(self, lang: Optional[str] = "en") -> Dict[str, Optional[str]]:
        """The texts in lang: "en" English ("1/125 s", "yes"), "zh" the
        library's own table, the texts of its C++ exports ("1/125 秒",
        "是"); None the language of LC_MESSAGES where a table exists, else
        English. A language without a table gives English."""
        return {key: self._ask("text_in", 1000 + i, lang) for i, key in enumerate(TEXT_KEYS)}

    @property
    def has_thumbnail(self) -> bool:
        return self._ask("has_thumbnail")

    @property
    def has_audio(self) -> bool:
        return self._ask("has_audio")

    def tag(self, directory: str, number: int):
        """The value of one tag: directory is "ifd0", "ifd1", "exif", "gps"
        or "interop"; None when the tag is not there."""
        return self._ask("tag", directory, number)

    def thumbnail(self) -> Optional[bytes]:
        """The embedded Exif thumbnail (JPEG bytes), or None."""
        return self._ask("thumbnail")

    def audio(self) -> Optional[bytes]:
        """The embedded sound clip (a RIFF WAVE file's bytes), or None."""
        return self._ask("audio")


def open(source: PathOrBytes) -> Image:  # noqa: A001 - the module's natural verb
    """Opens an image (a path or the file's bytes) for typed queries."""
    return Image(source)


def _line(source: PathOrBytes, name: Optional[str]):
    """The host's JSON line for source as a dict, with the errno of its
    failure (0 when it was read or failed without an OS reason)."""
    if _is_content(source):
        out, os_error = _tessark.record_bytes(bytes(source), "" if name is None else name)
        if name is None:
            out["file"] = None
        return out, os_error
    if _is_file_like(source):
        fetch, length = _file_reader(source)
        label = name if name is not None else _file_like_name(source)
        out, os_error, _, _, failure, _ = _tessark.record_reader(fetch, length, label or "", False)
        if failure is not None:
            raise failure
        if label is None:
            out["file"] = None
        return out, os_error
    return _tessark.record_path(_native_path(source))


def record(source: PathOrBytes, name: Optional[str] = None) -> Dict[str, Any]:
    """The line `tessark info --json` prints for one file, as a dict: a file
    that cannot be read gives {"file": ..., "error": {"code", "message"}}
    instead of raising. For bytes, "file" is name (None by default)."""
    return _line(source, name)[0]


def read(source: PathOrBytes) -> Dict[str, Any]:
    """Everything `tessark info --json` tells of one file, as a dict with
    the same keys and values. Raises tessark.Error when the file cannot be
    read."""
    out, os_error = _line(source, None)
    failure = out.get("error")
    if failure is not None:
        raise _error(failure["code"], failure["message"], os_error, out["file"])
    return out


def _lines(sources: Iterable[PathOrBytes]) -> List[Tuple[Dict[str, Any], int]]:
    """_line of each source, in order; the paths among them are read in one
    call that holds the GIL only to build their dicts."""
    sources = list(sources)
    out: List[Any] = [None] * len(sources)
    paths = [i for i, s in enumerate(sources) if not _is_content(s) and not _is_file_like(s)]
    for i, line in zip(paths, _tessark.record_paths([_native_path(sources[i]) for i in paths])):
        out[i] = tuple(line)
    for i, source in enumerate(sources):
        if out[i] is None:
            out[i] = _line(source, None)
    return out


def record_many(sources: Iterable[PathOrBytes]) -> List[Dict[str, Any]]:
    """record() of each source, in order. The files are read with the GIL
    released once for the whole list, so a thread pool given lists of a few
    dozen files reads in parallel; one file per task spends most of its time
    handing the GIL and the task over."""
    return [out for out, _ in _lines(sources)]


def read_many(sources: Iterable[PathOrBytes]) -> List[Dict[str, Any]]:
    """read() of each source, in order, read as record_many reads them.
    Raises tessark.Error for the first source that cannot be read."""
    result = []
    for out, os_error in _lines(sources):
        failure = out.get("error")
        if failure is not None:
            raise _error(failure["code"], failure["message"], os_error, out["file"])
        result.append(out)
    return result


def is_image(data: bytes) -> bool:
    """Whether the bytes start like an image file the library reads (the
    rule `tessark info -r` picks files in a directory by)."""
    return _tessark.is_image(bytes(data[:32]))


# The file name extensions of the images the library reads, lower case
# without the dot: a file named so that is found in a directory is
# catalogued whatever it holds (an error record when it is empty, cut short
# or no image), as `tessark info -r` accounts for it.
IMAGE_EXTENSIONS = tuple(_tessark.IMAGE_EXTENSIONS)


def has_image_name(name: str) -> bool:
    """Whether name ends in one of IMAGE_EXTENSIONS (any case)."""
    dot = name.rfind(".")
    slash = name.rfind("/")
    return dot > slash + 1 and name[dot + 1:].lower() in IMAGE_EXTENSIONS


def _path_call(name: str, *args):
    try:
        return getattr(_tessark, name)(*args)
    except _tessark.NativeError as exc:
        raise _translate(exc, _os.fsdecode(args[0])) from None


def rotate(src, dst, degrees: int, keep_orientation: bool = False) -> None:
    """Rotates the picture of src as a viewer shows it (its Orientation
    applied) losslessly by 90, 180 or 270 degrees clockwise into dst: dst's
    pixels upright with Orientation 1, or with keep_orientation its
    Orientation kept and the pixels moved to match. The thumbnail turns
    with it."""
    _path_call("rotate", _native_path(src), _native_path(dst), degrees, keep_orientation)


def flip(src, dst, vertical: bool = False, keep_orientation: bool = False) -> None:
    """Flips the picture of src as a viewer shows it losslessly into dst
    (left to right, or top to bottom), as rotate does."""
    _path_call("flip", _native_path(src), _native_path(dst), vertical, keep_orientation)


def auto_orient(src, dst) -> None:
    """Applies the Orientation tag losslessly: dst shows upright with
    Orientation 1; a file already upright is copied unchanged."""
    _path_call("auto_orient", _native_path(src), _native_path(dst))


def hide_thumbnail(path) -> None:
    """Hides the embedded thumbnail in place (two bytes rewritten)."""
    _path_call("enable_thumbnail", _native_path(path), False)


def show_thumbnail(path) -> None:
    """Restores a hidden thumbnail in place."""
    _path_call("enable_thumbnail", _native_path(path), True)
