"""The 35 mm equivalent's cases (builder/focal_cases.h, written by
tessark_focal_cases) through the module: read()'s focal_35mm and texts, and
Image's focal_35mm, focal_35mm_detected and focal_35mm_source, give the
value, detected flag, rule and display text the library's own tests expect.

The camera table is read once per process, so the cases run in a child
process whose data, configuration and temporary directories are the test's
own."""

import json
import os
import subprocess
import sys

import pytest

CHILD = r"""
import json, sys, tessark
out = []
for path in sys.argv[1:]:
    info = tessark.read(path)
    with tessark.open(path) as image:
        out.append({"read": info.get("focal_35mm"), "text": info["texts"]["focal_35mm"],
                    "mm": image.focal_35mm, "detected": image.focal_35mm_detected,
                    "source": image.focal_35mm_source, "image_text": image.texts["focal_35mm"]})
print(json.dumps(out))
"""


@pytest.fixture(scope="module")
def cases(tmp_path):
    tool = os.environ.get("TESSARK_FOCAL_CASES")
    if not tool:
        pytest.skip("TESSARK_FOCAL_CASES is not set (run through ctest)")
    lines = subprocess.run([tool, str(tmp_path)], capture_output=True, text=True, check=True).stdout
    rows = []
    for line in lines.splitlines():
        path, mm, detected, source, text = line.split("\t")
        rows.append((path, float(mm) if mm else None, detected == "1", source, text))
    return rows


@pytest.fixture(scope="module")
def tmp_path(tmp_path_factory):
    return tmp_path_factory.mktemp("focal")


def test_every_case_through_read_and_image(cases, tmp_path):
    env = dict(os.environ)
    for name in ("config", "tmp", "none"):
        (tmp_path / name).mkdir(exist_ok=True)
    env.update(XDG_DATA_HOME=str(tmp_path / "data"), XDG_DATA_DIRS=str(tmp_path / "none"),
               XDG_CONFIG_HOME=str(tmp_path / "config"), TMPDIR=str(tmp_path / "tmp"))
    out = subprocess.run([sys.executable, "-c", CHILD] + [c[0] for c in cases], env=env, capture_output=True,
                         text=True, check=True).stdout
    got = json.loads(out)
    assert len(got) == len(cases)
    for (path, mm, detected, source, text), g in zip(cases, got):
        name = os.path.basename(path)
        if mm is None:
            assert g["read"] is None and g["mm"] is None and g["source"] is None, name
            assert g["text"] is None and g["image_text"] is None, name
            continue
        assert g["read"]["mm"] == pytest.approx(mm, abs=1e-9), name
        assert g["read"]["source"] == source and g["source"] == source, name
        assert g["read"]["detected"] == detected and g["detected"] == detected, name
        assert g["mm"] == pytest.approx(mm, abs=1e-9), name
        assert g["text"] == text and g["image_text"] == text, name
