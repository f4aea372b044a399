"""The pip route of a clone: `pip install --no-build-isolation .` into a
virtual environment (offline, Debian's setuptools and pybind11), then the
module imports there with its version and distribution metadata, and reads
a file with the library and camera table it carries."""

import os
import shutil
import subprocess
import sys

import pytest

SOURCE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))


def copy_clone(dst):
    """The tree's files (tracked and new, as git lists them), without any
    build directory."""
    listed = subprocess.run(["git", "-C", SOURCE, "ls-files", "-co", "--exclude-standard", "-z"],
                            capture_output=True)
    if listed.returncode != 0:
        pytest.skip("the source is not a git checkout")
    for name in listed.stdout.decode("utf-8", "surrogateescape").split("\0"):
        if not name or not os.path.isfile(os.path.join(SOURCE, name)):
            continue
        os.makedirs(os.path.dirname(os.path.join(dst, name)), exist_ok=True)
        shutil.copy2(os.path.join(SOURCE, name), os.path.join(dst, name))


def test_pip_install_from_a_clone_into_a_venv(tmp_path):
    cli = os.environ.get("TESSARK_CLI")
    if not cli:
        pytest.skip("TESSARK_CLI is not set (run through ctest)")
    src, venv = tmp_path / "src", tmp_path / "venv"
    copy_clone(src)
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(venv)], check=True)
    env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "PIP_INDEX_URL")}
    env["PIP_NO_INDEX"] = "1"  # offline: nothing may be fetched
    env.setdefault("CMAKE_BUILD_PARALLEL_LEVEL", str(min(os.cpu_count() or 2, 8)))
    subprocess.run([str(venv / "bin" / "pip"), "install", "--quiet", "--no-build-isolation", "--no-deps", "."],
                   cwd=src, env=env, check=True)
    sample = tmp_path / "sample.jpg"
    subprocess.run([cli, "sample", str(sample)], check=True, stdout=subprocess.DEVNULL)
    probe = (
        "import importlib.metadata, json, sys, tessark\n"
        "print(json.dumps([tessark.__file__, tessark.__version__, importlib.metadata.version('tessark'),"
        " tessark.read(sys.argv[1])['make']]))\n")
    out = subprocess.run([str(venv / "bin" / "python"), "-c", probe, str(sample)], cwd=tmp_path, env=env,
                         capture_output=True, text=True, check=True).stdout
    import json
    where, version, metadata, make = json.loads(out)
    assert where.startswith(str(venv))
    assert version == metadata and version[0].isdigit()
    assert make == "ACME Optical"
