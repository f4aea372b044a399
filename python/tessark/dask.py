"""Catalogues of photo collections beyond one machine, on Dask.

    import tessark.dask
    bag = tessark.dask.catalog(["s3://bucket/photos/**/*.jpg"], blocksize=256)
    bag.map(json.dumps).to_textfiles("catalog-*.jsonl")

Bytes are read through fsspec, so local paths and object-store URLs work the
same way; each file is read whole into memory on a worker and parsed there
with tessark.read(bytes). The records equal `tessark info --json` lines,
with "file" set to the path or URL the file was found under, and a file that
cannot be read gives the same {"file": ..., "error": {...}} record.
"""

from __future__ import annotations

from typing import Iterable, List, Optional, Sequence, Tuple, Union

try:
    import dask.bag  # noqa: F401 - checked here so the message names every package
    import fsspec
except ImportError as exc:  # pragma: no cover - depends on the machine
    raise ImportError(
        f"tessark.dask needs Dask and fsspec ({exc.name} is missing): install python3-dask, "
        "python3-distributed and python3-fsspec (Debian), plus python3-aiohttp and python3-requests "
        "for http:// URLs") from exc

import tessark

__all__ = ["catalog", "expand", "read_one"]

_FILE_IO_WORDS = "the file could not be opened, read or written, or its data are cut short"


def expand(paths_or_urls: Union[str, Sequence[str]]) -> List[Tuple[str, bool]]:
    """The files named by paths, URLs, globs and directories (searched
    recursively), sorted, each once, as (url, found_in_directory) pairs.
    Like `tessark info -r`, a file found in a directory is catalogued when
    its content is an image (judged on the worker that reads it) or its
    name has an image extension (tessark.IMAGE_EXTENSIONS); a file named
    itself always gives a record, an error record if need be."""
    if isinstance(paths_or_urls, str):
        paths_or_urls = [paths_or_urls]
    found = {}
    for item in paths_or_urls:
        fs, _, roots = fsspec.get_fs_token_paths(item)
        protocol = _protocol(item)
        for root in roots:
            if fs.isdir(root):
                for name in fs.find(root):
                    found.setdefault(_unstrip(protocol, name), True)
            else:
                found[_unstrip(protocol, root)] = False
    return sorted(found.items())


def _protocol(url: str) -> str:
    return url.split("://", 1)[0] + "://" if "://" in url else ""


def _unstrip(protocol: str, path: str) -> str:
    return path if not protocol or protocol == "file://" else protocol + path


def read_one(url: str, storage_options=None, only_images: bool = False) -> Optional[dict]:
    """One catalogue record: what `tessark info --json` gives for the file's
    bytes, "file" set to url, a failure as the error record. With
    only_images, None for content that is not an image under a name
    without an image extension."""
    try:
        with fsspec.open(url, "rb", **(storage_options or {})) as f:
            data = f.read()
    except OSError as exc:
        return {"file": url, "error": {"code": tessark.ERR_FILE_IO,
                                       "message": f"{_FILE_IO_WORDS}: {exc.strerror or exc}"}}
    if only_images and not tessark.is_image(data) and not tessark.has_image_name(url):
        return None
    return tessark.record(data, url)


def catalog(paths_or_urls: Union[str, Iterable[str]], blocksize: int = 256, storage_options=None):
    """A dask.bag of the records of every image found, blocksize files per
    partition, in sorted file order. Nothing is read until it is computed."""
    import dask.bag as db

    items = expand(paths_or_urls if isinstance(paths_or_urls, str) else list(paths_or_urls))
    if not items:
        return db.from_sequence([], npartitions=1)
    npartitions = max(1, (len(items) + blocksize - 1) // blocksize)
    bag = db.from_sequence(items, npartitions=npartitions)
    return bag.map(lambda item: read_one(item[0], storage_options, item[1])).filter(
        lambda record: record is not None)
