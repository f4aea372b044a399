"""Fixtures of the Python module's tests: the host program, a scratch tree
of the project's own sample images, and the camera files beside the project
when they are there."""

import glob
import os
import shutil
import subprocess

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.environ.get("TESSARK_CORPUS") or os.path.normpath(os.path.join(HERE, "..", "..", "..", "shared", "corpus"))


@pytest.fixture(scope="session")
def cli():
    path = os.environ.get("TESSARK_CLI")
    if not path:
        pytest.skip("TESSARK_CLI is not set (run through ctest)")
    return path


@pytest.fixture(scope="session")
def sample(cli, tmp_path_factory):
    """The project's sample image: an Exif JPEG with a thumbnail."""
    path = str(tmp_path_factory.mktemp("sample") / "sample.jpg")
    subprocess.run([cli, "sample", path], check=True, stdout=subprocess.DEVNULL)
    return path


@pytest.fixture(scope="session")
def corpus_files(tmp_path_factory):
    """Private copies of the camera files (other tests may hold the
    originals), or a skip when they are not there."""
    files = sorted(glob.glob(os.path.join(CORPUS, "*.jpg")))
    if not files:
        pytest.skip("no camera files beside the project")
    d = tmp_path_factory.mktemp("corpus")
    copies = []
    for f in files:
        dst = d / os.path.basename(f)
        shutil.copyfile(f, dst)
        copies.append(str(dst))
    return copies


def host_json(cli, *args):
    """The host's JSON Lines for the arguments, parsed."""
    import json
    out = subprocess.run([cli, "info", "--json", "--quiet", *args], capture_output=True, text=True,
                         errors="surrogateescape")
    return [json.loads(line) for line in out.stdout.splitlines() if line.strip()]
