"""Catalogues of photo collections beyond one machine, on Dask.

    import distributed, tessark.dask
    client = distributed.Client("tcp://10.0.0.5:8786")
    tessark.dask.check_workers(client)                     # fails fast, naming the worker
    tessark.dask.write_catalog(["http://photos.lan/2024/"], "catalog.jsonl")
    frame = tessark.dask.to_dataframe(tessark.dask.catalog(["/srv/photos"]))

What is catalogued, and how:
  - Sources are local paths or fsspec URLs (http://, s3://, memory://, ...).
    Every character of a name is literal: nothing is taken as a glob. A
    directory is walked recursively; an http:// URL is a directory when it
    ends in "/" (its listing page is read), any other URL a file.
  - The records are exactly the lines `tessark info --json -r` prints for
    the same tree, in its order (names sorted byte by byte in each
    directory, a subdirectory walked at its place), with the same "file"
    text: a local path as given and joined as the host joins it, a URL as
    given followed by the names found (decoded, non-UTF-8 bytes kept as the
    host keeps them). write_catalog writes those lines byte for byte.
  - Only the metadata are fetched: a file is read by range through fsspec
    (the first 12 KiB, then the few windows the values need), not whole.
  - A file that fails gives its error record ({"file", "error": {"code",
    "message"}}) and the run goes on: network errors, transfers cut short,
    HTTP statuses (403, 404, 500, ...) each with its reason. Retries are
    left to the file system's own settings (storage_options).
"""

from __future__ import annotations

import hashlib
import json
import os
import posixpath
import socket
from typing import Any, Dict, Iterable, Iterator, List, Optional, Sequence, Tuple, Union
from urllib.parse import unquote_to_bytes

try:
    import dask.bag  # noqa: F401 - checked here so the message names every package
    import fsspec
except ImportError as exc:  # pragma: no cover - depends on the machine
    raise ImportError(
        f"tessark.dask needs Dask and fsspec ({exc.name} is missing): install python3-dask, "
        "python3-distributed and python3-fsspec (Debian), plus python3-aiohttp and python3-requests "
        "for http:// URLs") from exc

import tessark
from tessark import _tessark

__all__ = ["catalog", "catalog_lines", "write_catalog", "to_dataframe", "expand", "check_workers",
           "WorkerMismatch", "worker_facts"]

Sources = Union[str, "os.PathLike[str]", Sequence[Union[str, "os.PathLike[str]"]]]

# One item of a walk: (what to read: a local path's bytes or a URL, the
# record's "file" text as bytes, found in a directory, taken for its name,
# failure (code, message) or None).
Item = Tuple[Union[bytes, str], bytes, bool, bool, Optional[Tuple[int, str]]]


def _protocol(source: str) -> Optional[str]:
    if "://" not in source:
        return None
    protocol = source.split("://", 1)[0]
    return None if protocol == "file" else protocol


def _local(source: str) -> bytes:
    return os.fsencode(source[len("file://"):] if source.startswith("file://") else source)


def _join(base: bytes, name: bytes) -> bytes:
    return base + name if base.endswith(b"/") else base + b"/" + name


def _name_of(protocol: str, entry: str) -> bytes:
    last = entry.rstrip("/").rsplit("/", 1)[-1]
    return unquote_to_bytes(last) if protocol in ("http", "https") else os.fsencode(last)


def _remote_items(protocol: str, fs, source: str) -> Iterator[Item]:
    """The walk of one URL, as the host walks a directory."""
    if protocol in ("http", "https"):
        is_dir = source.endswith("/")
    else:
        is_dir = fs.isdir(source)
    if not is_dir:
        yield source, os.fsencode(source), False, False, None
        return

    def walk(url: str, text: bytes) -> Iterator[Item]:
        try:
            entries = fs.ls(url, detail=True)
        except Exception as exc:  # noqa: BLE001 - any failure of the listing is the directory's record
            yield url, text, False, False, (tessark.ERR_FILE_IO, "cannot read the directory: " + _reason(exc))
            return
        named = []
        for e in entries:
            name = _name_of(protocol, e["name"])
            if name in (b"", b".", b".."):
                continue
            named.append((name, e))
        for name, e in sorted(named, key=lambda pair: pair[0]):
            child = e["name"]
            if protocol not in ("http", "https") and "://" not in child:
                child = protocol + "://" + child
            if e.get("type") == "directory":
                yield from walk(child if child.endswith("/") or protocol not in ("http", "https") else child + "/",
                                _join(text, name))
            else:
                yield child, _join(text, name), True, _tessark.has_accounted_name(name), None

    yield from walk(source, os.fsencode(source))


def expand(sources: Sources, storage_options: Optional[dict] = None) -> List[Item]:
    """The files of sources as `tessark info -r` takes them, in its order."""
    if isinstance(sources, (str, os.PathLike)):
        sources = [sources]
    items: List[Item] = []
    local: List[bytes] = []

    def flush():
        for path, from_dir, chosen, failure in _tessark.walk(local, True):
            items.append((path, path, from_dir, chosen, tuple(failure) if failure else None))
        local.clear()

    for source in sources:
        source = os.fspath(source)
        if isinstance(source, bytes):
            source = os.fsdecode(source)
        protocol = _protocol(source)
        if protocol is None:
            local.append(_local(source))
            continue
        flush()
        fs = fsspec.filesystem(protocol, **(storage_options or {}))
        items.extend(_remote_items(protocol, fs, source))
    flush()
    return items


def _reason(exc: BaseException) -> str:
    """The reason of a fetch's failure in words: the HTTP status with its
    reason phrase, a transfer cut short, a network error, or the
    exception's own text. fsspec raises FileNotFoundError from the cause, so
    the chain is searched for the status first."""
    seen = exc
    while seen is not None:
        status = getattr(seen, "status", None)
        if isinstance(status, int) and status >= 400:
            message = getattr(seen, "message", "") or ""
            return f"HTTP {status} {message}".rstrip()
        seen = seen.__cause__ or seen.__context__
    name = type(exc).__name__
    if name == "ClientPayloadError" or isinstance(exc, EOFError):
        return f"transfer cut short: {exc}"
    if isinstance(exc, (ConnectionError, socket.error, TimeoutError)) or name.startswith("Client"):
        return f"network error: {exc or name}"
    if isinstance(exc, FileNotFoundError):
        return "not found"
    return f"{name}: {exc}" if str(exc) else name


def _error_line(text: bytes, exc: BaseException) -> str:
    return _tessark.error_line(text, tessark.ERR_FILE_IO, _reason(exc))


class _Fetch:
    """fetch(offset, size) over one file of an fsspec file system: one range
    request per call, nothing cached beyond what the library keeps."""

    def __init__(self, fs, path: str):
        self.fs = fs
        self.path = path

    def __call__(self, offset: int, size: int) -> bytes:
        return self.fs.cat_file(self.path, start=offset, end=offset + size)


def _size(fs, path: str) -> int:
    size = fs.size(path)
    if size is None:
        raise OSError(f"the server gives no length for {path}")
    return int(size)


def _read_remote(item: Item, filesystems: Dict[str, Any], storage_options: Optional[dict]) -> Optional[str]:
    url, text, from_dir, chosen, failure = item
    if failure is not None:
        return _tessark.error_line(text, failure[0], failure[1])
    protocol = _protocol(url)
    fs = filesystems.get(protocol)
    if fs is None:
        fs = filesystems[protocol] = fsspec.filesystem(protocol, **(storage_options or {}))
    path = url if protocol in ("http", "https") else url.split("://", 1)[1]
    try:
        length = _size(fs, path)
    except Exception as exc:  # noqa: BLE001 - every failure is the file's record
        return _error_line(text, exc)
    line, os_error, _, _, raised, code = _tessark.record_reader(_Fetch(fs, path), length, text, True)
    if raised is not None:
        return _error_line(text, raised)
    if _tessark.pass_over(from_dir, chosen, code, os_error):
        return None
    return line


def _check_settings(settings: Optional[dict]) -> None:
    """On the worker: the client's version and camera data, or a failure
    that says which differ (check_workers tells it before any work)."""
    if not settings:
        return
    mine = worker_facts()
    for key in ("version", "camera_data", "factor"):
        if key in settings and settings[key] != mine[key]:
            raise WorkerMismatch(f"worker {mine['host']} (pid {mine['pid']}) has {key} {mine[key]!r}, "
                                 f"the client {settings[key]!r}")


def _read_partition(items: List[Item], storage_options: Optional[dict] = None,
                    settings: Optional[dict] = None) -> List[str]:
    """The lines of one partition's items, in order (files passed over left out)."""
    _check_settings(settings)
    out: List[str] = []
    local = [(i[0], i[2], i[3], i[4]) for i in items if isinstance(i[0], bytes)]
    lines = iter(_tessark.info_lines(local)) if local else iter(())
    filesystems: Dict[str, Any] = {}
    for item in items:
        line = next(lines) if isinstance(item[0], bytes) else _read_remote(item, filesystems, storage_options)
        if line is not None:
            out.append(line)
    return out


def catalog_lines(sources: Sources, blocksize: int = 256, storage_options: Optional[dict] = None,
                  settings: Optional[dict] = None):
    """A dask.bag of the host's JSON lines (str, without newlines), in the
    host's order, blocksize files per partition. The tree is listed at
    once; nothing is read until the bag is computed."""
    import dask
    import dask.bag as db

    items = expand(sources, storage_options)
    parts = [items[i:i + blocksize] for i in range(0, len(items), blocksize)] or [[]]
    if settings is None:
        settings = client_settings()
    delayed = [dask.delayed(_read_partition, pure=True)(p, storage_options, settings) for p in parts]
    return db.from_delayed(delayed)


def catalog(sources: Sources, blocksize: int = 256, storage_options: Optional[dict] = None,
            settings: Optional[dict] = None):
    """A dask.bag of the records as dicts (json.loads of catalog_lines)."""
    return catalog_lines(sources, blocksize, storage_options, settings).map(json.loads)


def write_catalog(sources: Sources, path: str, blocksize: int = 256, storage_options: Optional[dict] = None,
                  client=None) -> Tuple[int, int]:
    """Writes the catalogue to path as JSON Lines, byte for byte what
    `tessark info --json -r` prints, partition by partition in order (the
    client holds one partition's lines at a time, not every record).
    Returns (records, failed). With a distributed client (given, or the
    default one) the workers are checked first (check_workers)."""
    import dask

    if client is None:
        try:
            import distributed
            client = distributed.get_client()
        except (ImportError, ValueError):
            client = None
    settings = client_settings()
    if client is not None:
        check_workers(client, settings)
    bag = catalog_lines(sources, blocksize, storage_options, settings)
    parts = bag.to_delayed()
    records = failed = 0
    with open(path, "w", encoding="utf-8", errors="surrogateescape", newline="\n") as out:
        if client is not None:
            futures = client.compute(parts)
            for future in futures:
                lines = future.result()
                future.release()
                records, failed = _write(out, lines, records, failed)
        else:
            for part in parts:
                records, failed = _write(out, dask.compute(part)[0], records, failed)
    return records, failed


def _write(out, lines: List[str], records: int, failed: int) -> Tuple[int, int]:
    for line in lines:
        out.write(line)
        out.write("\n")
        records += 1
        if '"error":{' in line and "error" in json.loads(line):
            failed += 1
    return records, failed


# Columns of the typed table, with their pandas dtypes: the record's
# values, the pairs of rationals as numerator/denominator floats, the
# error's code and message.
_COLUMNS = {
    "file": "string", "container": "string", "make": "string", "model": "string",
    "date_taken": "datetime64[ns]", "flash": "boolean", "aperture": "float64", "shutter_speed": "float64",
    "exposure_time": "float64", "f_number": "float64", "focal_length": "float64", "exposure_bias": "float64",
    "focal_35mm": "float64", "width": "Int64", "height": "Int64", "orientation": "Int64", "iso": "Int64",
    "lens_model": "string", "latitude": "float64", "longitude": "float64", "altitude": "float64",
    "thumbnail": "boolean", "audio": "boolean", "error_code": "Int64", "error_message": "string",
}


def _ratio(value) -> Optional[float]:
    if isinstance(value, (list, tuple)) and len(value) == 2:
        return value[0] / value[1] if value[1] else None
    return value if isinstance(value, (int, float)) else None


def _row(record: Dict[str, Any]) -> Dict[str, Any]:
    error = record.get("error") or {}
    gps = record.get("gps") or {}
    row = {k: record.get(k) for k in ("file", "container", "make", "model", "flash", "orientation", "iso",
                                        "lens_model", "thumbnail", "audio")}
    row["date_taken"] = record.get("date_taken")
    for k in ("aperture", "shutter_speed", "exposure_time", "f_number", "focal_length", "exposure_bias"):
        row[k] = _ratio(record.get(k))
    focal = record.get("focal_35mm")
    row["focal_35mm"] = focal.get("mm") if isinstance(focal, dict) else None
    row["width"] = record.get("width")
    row["height"] = record.get("height")
    for k in ("latitude", "longitude", "altitude"):
        row[k] = gps.get(k) if isinstance(gps, dict) else None
    row["error_code"] = error.get("code")
    row["error_message"] = error.get("message")
    return row


def _frame(records: List[Dict[str, Any]]):
    import pandas as pd

    frame = pd.DataFrame([_row(r) for r in records], columns=list(_COLUMNS))
    for column, dtype in _COLUMNS.items():
        if dtype.startswith("datetime"):
            frame[column] = pd.to_datetime(frame[column], errors="coerce")
        else:
            frame[column] = frame[column].astype(dtype)
    return frame


def to_dataframe(records):
    """A dask DataFrame of a catalog() bag, one row per record, with typed
    columns (strings, nullable integers and booleans, floats, datetimes)."""
    import dask.dataframe as dd

    meta = _frame([])
    return dd.from_delayed([dask_delayed(_frame)(part) for part in records.to_delayed()], meta=meta)


def dask_delayed(fn):
    import dask
    return dask.delayed(fn, pure=True)


# --- Checking the workers ------------------------------------------------

class WorkerMismatch(RuntimeError):
    """A worker that cannot give the client's values: the module missing,
    another version, other camera data or factor."""


def _camera_data_path() -> Optional[bytes]:
    """The file this process's camera table comes from."""
    return _tessark.camera_data_file()


def worker_facts() -> Dict[str, Any]:
    """What decides a worker's values: its tessark version, the digest of
    the camera data it reads (None without any) and its 35 mm factor."""
    path = _camera_data_path()
    digest = None
    if path:
        with open(path, "rb") as fh:
            digest = hashlib.sha256(fh.read()).hexdigest()
    return {"version": tessark.__version__, "camera_data": digest, "factor": _tessark.convert_factor(),
            "host": socket.gethostname(), "pid": os.getpid()}


def client_settings() -> Dict[str, Any]:
    """The client's facts the workers must share (they travel with the tasks)."""
    facts = worker_facts()
    return {k: facts[k] for k in ("version", "camera_data", "factor")}


# Sent to the workers by value (it is defined in no module a worker must
# import), so a worker without tessark answers with what it lacks.
_PROBE_SOURCE = '''
def probe():
    try:
        import tessark.dask
    except Exception as exc:
        return {"missing": f"{type(exc).__name__}: {exc}"}
    return tessark.dask.worker_facts()
'''


def _probe():
    namespace = {"__name__": "tessark_worker_probe"}
    exec(compile(_PROBE_SOURCE, "<tessark worker probe>", "exec"), namespace)  # noqa: S102 - our own text
    return namespace["probe"]


def check_workers(client, settings: Optional[dict] = None, timeout: float = 60) -> Dict[str, Dict[str, Any]]:
    """Asks every worker of client for worker_facts() and raises
    WorkerMismatch naming each worker that lacks the module or differs from
    the client (version, camera data, factor). Returns the facts by worker
    address. No worker at all is a mismatch too."""
    settings = settings or client_settings()
    facts = client.run(_probe(), wait=True)  # {address: answer}
    if not facts:
        raise WorkerMismatch("the cluster has no workers")
    names = {a: w.get("name") for a, w in client.scheduler_info().get("workers", {}).items()}
    problems = []
    for address, answer in sorted(facts.items()):
        if names.get(address) not in (None, address):
            address = f"{address} ({names[address]})"
        if "missing" in answer:
            problems.append(f"worker {address}: tessark cannot be imported ({answer['missing']}): "
                            "install python3-tessark (and python3-fsspec) there")
            continue
        for key in ("version", "camera_data", "factor"):
            if answer.get(key) != settings.get(key):
                problems.append(f"worker {address}: {key} {answer.get(key)!r}, the client has {settings.get(key)!r}")
    if problems:
        raise WorkerMismatch("; ".join(problems))
    return facts
