#!/usr/bin/env python3
"""`tessark report` checked end to end.

Builds a report of private copies of the camera files beside the project
(when they are there) plus a tree of builder-made files, then:
  - checks the JSON summary against counts computed here from
    `tessark info --json` on the same files;
  - opens the page in headless Chromium through chromedriver (W3C WebDriver,
    spoken with the standard library) and checks that no script error is
    logged, that every chart has as many bins or points as the summary says,
    that the thumbnail grid shows one image per file with a thumbnail, and
    that the camera and date filters redraw the charts in the page;
  - saves a screenshot under the build directory.
"""

import argparse
import base64
import collections
import datetime
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.error
import urllib.request

ARGS = None


def run(cmd, **kw):
    env = dict(os.environ, TZ="UTC", LC_ALL="C.UTF-8")
    env.update(kw.pop("env", {}))
    return subprocess.run(cmd, capture_output=True, text=True, env=env, **kw)


def ratio(pair):
    if not pair or pair[1] == 0:
        return None
    return pair[0] / pair[1]


# How each chart's value is read from one `tessark info --json` object.
# Keys the host does not print yet give None and the chart is then
# checked for its totals only.
def focal_35mm(j):
    f = j.get("focal_35mm")
    return f["mm"] if f else None


def nested(key, sub):
    def get(j):
        v = j.get(key)
        return v.get(sub) if isinstance(v, dict) else v
    return get


VALUE = {
    "focal_35mm": focal_35mm,
    "f_number": lambda j: ratio(j.get("f_number")),
    "exposure_time": lambda j: ratio(j.get("exposure_time")),
    "iso": lambda j: j.get("iso"),
    "exposure_bias": lambda j: j.get("exposure_bias") if not isinstance(j.get("exposure_bias"), list)
    else ratio(j.get("exposure_bias")),
}


def strip(text):
    if text is None:
        return None
    text = text.strip(" \t")
    return text or None


class WebDriver:
    """Just enough of the W3C WebDriver protocol to drive chromedriver."""

    def __init__(self, chromedriver, chromium, profile, log):
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            self.port = s.getsockname()[1]
        self.proc = subprocess.Popen([chromedriver, "--port=%d" % self.port], stdout=log, stderr=log)
        self.base = "http://127.0.0.1:%d" % self.port
        deadline = time.time() + 30
        while True:
            try:
                if self.call("GET", "/status")["value"].get("ready"):
                    break
            except (urllib.error.URLError, ConnectionError):
                pass
            if time.time() > deadline:
                raise RuntimeError("chromedriver did not start")
            time.sleep(0.1)
        args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--user-data-dir=" + profile, "--window-size=1400,3000"]
        if os.geteuid() == 0:
            args.append("--no-sandbox")  # Chromium refuses to run as root with its sandbox
        caps = {"browserName": "chrome",
                "goog:chromeOptions": {"binary": chromium, "args": args},
                "goog:loggingPrefs": {"browser": "ALL"}}
        value = self.call("POST", "/session", {"capabilities": {"alwaysMatch": caps}})["value"]
        self.session = "/session/" + value["sessionId"]

    def call(self, method, path, body=None):
        data = json.dumps(body).encode() if body is not None else None
        req = urllib.request.Request(self.base + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=120) as r:
                return json.loads(r.read())
        except urllib.error.HTTPError as e:
            raise RuntimeError("%s %s: %s" % (method, path, e.read().decode(errors="replace")))

    def open(self, url):
        self.call("POST", self.session + "/url", {"url": url})

    def js(self, script, *args):
        return self.call("POST", self.session + "/execute/sync", {"script": script, "args": list(args)})["value"]

    def log(self):
        return self.call("POST", self.session + "/se/log", {"type": "browser"})["value"]

    def screenshot(self, path):
        # The whole page: the window as tall as the document.
        height = self.js("return document.documentElement.scrollHeight;")
        self.call("POST", self.session + "/window/rect", {"width": 1400, "height": min(height + 100, 16000)})
        with open(path, "wb") as f:
            f.write(base64.b64decode(self.call("GET", self.session + "/screenshot")["value"]))

    def close(self):
        try:
            self.call("DELETE", self.session)
        finally:
            self.proc.terminate()
            self.proc.wait(timeout=30)


# What the page shows, read in the browser.
PAGE_STATE = """
const out = {charts: {}, points: {}, errors: window.__errors || []};
document.querySelectorAll('figure.chart').forEach(f => {
  out.charts[f.dataset.chart] = {
    bins: f.querySelectorAll('rect.bin').length,
    counts: Array.from(f.querySelectorAll('rect.bin')).map(r => +r.querySelector('title').textContent.split(': ').pop()),
    files: +f.querySelector('.files').textContent};
});
document.querySelectorAll('figure.points').forEach(f => {
  const shown = Array.from(f.querySelectorAll('circle.pt')).filter(c => c.style.display !== 'none');
  out.points[f.dataset.points] = {
    points: f.querySelectorAll('circle.pt').length, shown: shown.length,
    files: +f.querySelector('.files').textContent};
});
out.tiles = document.querySelectorAll('#thumbnails .tile').length;
out.images = document.querySelectorAll('#thumbnails .tile img').length;
out.loaded = Array.from(document.querySelectorAll('#thumbnails .tile img')).filter(i => i.complete && i.naturalWidth > 0).length;
out.visibleTiles = Array.from(document.querySelectorAll('#thumbnails .tile')).filter(t => !t.hidden).length;
out.failures = document.querySelectorAll('#failures tbody tr').length;
out.status = document.getElementById('f-status').textContent;
out.scripts = document.scripts.length;
out.markup = document.querySelectorAll('i, b b, script script, figcaption script').length;
out.options = Array.from(document.querySelectorAll('#f-camera option')).map(o => o.textContent);
out.names = Array.from(document.querySelectorAll('#thumbnails .tile figcaption b')).map(b => b.textContent);
return out;
"""

SET_FILTER = """
const [camera, from, to] = arguments;
document.getElementById('f-camera').value = camera;
document.getElementById('f-from').value = from;
document.getElementById('f-to').value = to;
document.getElementById('f-camera').dispatchEvent(new Event('change'));
"""


class ReportTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        os.makedirs(ARGS.out, exist_ok=True)
        cls.work = tempfile.mkdtemp(prefix="report-test-", dir=ARGS.out)
        cls.photos = os.path.join(cls.work, "photos")
        os.makedirs(cls.photos)
        # Private copies: other tests hold the corpus files locked while they read them.
        corpus = os.path.join(cls.photos, "corpus")
        if os.path.isdir(ARGS.corpus):
            os.makedirs(corpus)
            for name in sorted(os.listdir(ARGS.corpus)):
                if name.lower().endswith(".jpg"):
                    shutil.copy(os.path.join(ARGS.corpus, name), corpus)
        built = run([ARGS.tree, os.path.join(cls.photos, "built"), "150", "7"])
        assert built.returncode == 0, built.stderr
        # A file name with markup in it.
        first = os.path.join(cls.photos, "built", "d0000", "p000000.jpg")
        os.rename(first, os.path.join(os.path.dirname(first), "a<i>&\"b'.jpg"))
        cls.page = os.path.join(cls.work, "report.html")
        report = run([ARGS.tessark, "report", cls.photos, "-o", cls.page, "--json-summary"])
        cls.report = report
        cls.summary = json.loads(report.stdout)
        info = run([ARGS.tessark, "info", "--json", "-r", cls.photos])
        cls.info = [json.loads(line) for line in info.stdout.splitlines()]
        cls.rows = [j for j in cls.info if "error" not in j and j["exif"]]

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    # --- The summary against `tessark info` ----------------------------------

    def test_totals_match_info(self):
        s = self.summary
        failed = [j for j in self.info if "error" in j]
        self.assertEqual(s["files"], len(self.info))
        self.assertEqual(s["failed"], len(failed))
        self.assertEqual(s["without_exif"], sum(1 for j in self.info if "error" not in j and not j["exif"]))
        self.assertEqual(s["with_exif"], len(self.rows))
        self.assertGreater(s["failed"], 0, "the built tree has files that fail")
        self.assertEqual(sorted(f["file"] for f in s["failures"] if not f["partial"]),
                         sorted(j["file"] for j in failed))
        self.assertEqual({f["file"]: f["code"] for f in s["failures"] if not f["partial"]},
                         {j["file"]: j["error"]["code"] for j in failed})
        # A run with failures says so in its exit status, as info does.
        self.assertEqual(self.report.returncode, 1)

    def test_cameras_and_months_match_info(self):
        charts = self.summary["charts"]
        cameras = collections.Counter((strip(j["make"]), strip(j["model"])) for j in self.rows)
        got = {(b["make"], b["model"]): b["count"] for b in charts["camera"]["bins"]}
        self.assertEqual(got, dict(cameras))
        months = collections.Counter(j["date_taken"][:7] for j in self.rows if j["date_taken"])
        got = {b["label"]: b["count"] for b in charts["month"]["bins"] if b["count"]}
        self.assertEqual(got, dict(months))
        labels = [b["label"] for b in charts["month"]["bins"]]
        self.assertEqual(labels, sorted(labels), "months in order")
        self.assertEqual(len(labels), len(set(labels)))

    def test_histogram_bins_hold_the_values_info_reads(self):
        for chart, value in VALUE.items():
            c = self.summary["charts"][chart]
            values = [v for v in (value(j) for j in self.rows) if v is not None]
            with self.subTest(chart=chart):
                self.assertEqual(c["files"] + c["out_of_range"], len(values))
                for b in c["bins"]:
                    inside = sum(1 for v in values if b["from"] <= v < b["to"])
                    self.assertEqual(b["count"], inside, "bin %s [%g, %g)" % (b["label"], b["from"], b["to"]))
                edges = [(b["from"], b["to"]) for b in c["bins"]]
                for (_, to), (nxt, _) in zip(edges, edges[1:]):
                    self.assertAlmostEqual(to, nxt, msg="bins are contiguous")

    def test_bin_labels_name_values_inside_their_bins(self):
        def nominal(chart, label):
            if chart == "f_number":
                return float(label[2:])
            if chart == "exposure_time":
                return 1 / float(label[2:]) if label.startswith("1/") else float(label.rstrip("s"))
            return float(label)
        for chart in ("focal_35mm", "f_number", "exposure_time", "iso"):
            for b in self.summary["charts"][chart]["bins"]:
                v = nominal(chart, b["label"])
                with self.subTest(chart=chart, label=b["label"]):
                    # Nominal values are rounded: allow the rounding, never a neighbouring bin.
                    self.assertTrue(b["from"] * 0.97 <= v < b["to"] * 1.03, (b["from"], v, b["to"]))

    def test_focal_sources_and_points_match_info(self):
        s = self.summary
        sources = collections.Counter()
        for j in self.rows:
            f = j.get("focal_35mm")
            if f:
                src = f.get("source") or ("camera table" if f.get("detected") else "user factor")
                sources[src] += 1
        self.assertEqual({k: v for k, v in s["charts"]["focal_35mm"]["sources"].items() if v}, dict(sources))
        both = sum(1 for j in self.rows if focal_35mm(j) and ratio(j["exposure_time"]))
        self.assertEqual(s["scatter"]["files"], both)
        self.assertEqual(sum(p["count"] for p in s["scatter"]["points"]), both)
        self.assertEqual(s["thumbnails"]["with_thumbnail"], sum(1 for j in self.rows if j["thumbnail"]))
        self.assertEqual(s["thumbnails"]["grid"], min(len(self.rows), 200))

    def test_output(self):
        one = os.path.join(self.photos, "built", "d0000")
        cases = [
            # args, exit status, what stdout starts with
            ([one], 2, ""),                                  # neither a page nor a summary asked for
            ([one, "-o", "-"], None, "<!DOCTYPE html>"),     # the page on standard output
            ([one, "-o", os.path.join(self.work, "none", "r.html")], 1, ""),
        ]
        for args, status, out in cases:
            with self.subTest(args=args[1:]):
                r = run([ARGS.tessark, "report"] + args)
                if status is not None:
                    self.assertEqual(r.returncode, status, r.stderr)
                self.assertTrue(r.stdout.startswith(out))
        self.assertFalse(os.path.exists(os.path.join(self.work, "none")))
        self.assertEqual([n for n in os.listdir(self.work) if n.startswith(".tessark-")], [], "no temporary left")
        # A page replaced in place gets the mode of a new file.
        page = os.path.join(self.work, "again.html")
        for _ in range(2):
            r = run(["sh", "-c", 'umask 027 && exec "$0" report "$1" -o "$2"', ARGS.tessark, one, page])
            self.assertIn(r.returncode, (0, 1), r.stderr)
        self.assertEqual(os.stat(page).st_mode & 0o777, 0o640)

    # --- The page in a real browser ------------------------------------------

    def test_page_in_browser(self):
        profile = tempfile.mkdtemp(prefix="chromium-profile-", dir=self.work)
        with open(os.path.join(ARGS.out, "chromedriver.log"), "w") as log:
            driver = WebDriver(ARGS.chromedriver, ARGS.chromium, profile, log)
            try:
                driver.open("file://" + self.page)
                state = driver.js(PAGE_STATE)
                driver.screenshot(os.path.join(ARGS.out, "report.png"))
                errors = [e for e in driver.log() if e["level"] == "SEVERE"]
                self.check_page(state, errors)
                self.check_filters(driver)
            finally:
                driver.close()

    def check_page(self, state, errors):
        s = self.summary
        self.assertEqual(errors, [], "no script error or refused request is logged")
        for chart, c in s["charts"].items():
            with self.subTest(chart=chart):
                self.assertEqual(state["charts"][chart]["bins"], len(c["bins"]))
                self.assertEqual(state["charts"][chart]["counts"], [b["count"] for b in c["bins"]])
                self.assertEqual(state["charts"][chart]["files"], c["files"])
        self.assertEqual(state["points"]["scatter"]["points"], len(s["scatter"]["points"]))
        if s["gps"]["points"]:
            self.assertEqual(state["points"]["gps"]["points"], len(s["gps"]["points"]))
        else:
            self.assertNotIn("gps", state["points"])
        # One tile per grid entry, one image per tile whose file has a thumbnail.
        self.assertEqual(state["tiles"], s["thumbnails"]["grid"])
        self.assertEqual(state["images"], s["thumbnails"]["with_thumbnail"])
        self.assertEqual(state["loaded"], state["images"], "every thumbnail decodes")
        self.assertEqual(state["failures"], len(s["failures"]))
        # Markup from files shows as text: no element is made of it.
        self.assertEqual(state["scripts"], 2)
        self.assertEqual(state["markup"], 0)
        self.assertTrue(any(o.startswith("ACME <i>Optics</i> & Sons Q'1 <script>fail()</script> (") for o in state["options"]),
                        state["options"])
        self.assertIn("a<i>&\"b'.jpg", state["names"])

    def check_filters(self, driver):
        cameras = driver.js("return Array.from(document.querySelectorAll('#f-camera option'))"
                            ".map(o => [o.value, o.textContent]);")
        # The camera with the most photos, and one of its months.
        value, _ = cameras[1]
        state = driver.js(SET_FILTER + PAGE_STATE, value, "", "")
        chosen = [j for j in self.rows
                  if (strip(j["make"]), strip(j["model"])) == self.camera_of_option(int(value))]
        self.assertEqual(state["status"], "%d of %d photos" % (len(chosen), len(self.rows)))
        self.assertEqual(state["charts"]["camera"]["files"], len(chosen))
        for chart, value_of in VALUE.items():
            bins = self.summary["charts"][chart]["bins"]
            expected = [sum(1 for j in chosen if value_of(j) is not None and b["from"] <= value_of(j) < b["to"])
                        for b in bins]
            with self.subTest(filter="camera", chart=chart):
                self.assertEqual(state["charts"][chart]["counts"], expected)
        self.assertEqual(state["visibleTiles"], sum(1 for j in chosen[:200]))

        dated = sorted(j["date_taken"][:10] for j in self.rows if j["date_taken"])
        lo, hi = dated[len(dated) // 4], dated[3 * len(dated) // 4]
        state = driver.js(SET_FILTER + PAGE_STATE, "", lo, hi)
        inside = [j for j in self.rows if j["date_taken"] and lo <= j["date_taken"][:10] <= hi]
        self.assertEqual(state["status"], "%d of %d photos" % (len(inside), len(self.rows)))
        months = collections.Counter(j["date_taken"][:7] for j in inside)
        got = {b["label"]: n for b, n in zip(self.summary["charts"]["month"]["bins"], state["charts"]["month"]["counts"]) if n}
        self.assertEqual(got, dict(months))

        state = driver.js("document.getElementById('f-reset').click();" + PAGE_STATE)
        self.assertEqual(state["status"], "%d of %d photos" % (len(self.rows), len(self.rows)))
        errors = [e for e in driver.log() if e["level"] == "SEVERE"]
        self.assertEqual(errors, [])

    def camera_of_option(self, index):
        b = self.summary["charts"]["camera"]["bins"][index]
        return (b["make"], b["model"])


def main():
    global ARGS
    p = argparse.ArgumentParser()
    for name in ("tessark", "tree", "chromium", "chromedriver", "corpus", "out"):
        p.add_argument("--" + name, required=True)
    ARGS, rest = p.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
