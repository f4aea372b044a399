"""pip route of the Python module: `pip install --no-build-isolation .` (or
`python3 -m build --no-isolation`) from a clone builds the library and the
module with CMake, offline, with Debian's pybind11 and setuptools, and puts
the module, the three shared libraries and the camera table into the
package (tessark/, tessark/lib/, tessark/share/tessark/)."""

import os
import re
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = Path(__file__).resolve().parent


def project_version():
    text = (HERE / "CMakeLists.txt").read_text()
    return re.search(r"project\(\s*\w+\s+VERSION\s+([0-9.]+)", text).group(1)


class CMakeBuild(build_ext):
    """Configures, builds and installs the runtime and python components
    into the package directory of the build."""

    def run(self):
        build = Path(self.build_temp).resolve() / "cmake"
        package = Path(self.build_lib).resolve() / "tessark"
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(os.cpu_count() or 2)
        subprocess.run([
            "cmake", "-S", str(HERE), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
            "-DTESSARK_TESTS=OFF", "-DTESSARK_BENCH=OFF", f"-DPython3_EXECUTABLE={sys.executable}",
            f"-DCMAKE_INSTALL_PREFIX={package}", "-DCMAKE_INSTALL_LIBDIR=lib",
            "-DTESSARK_PYTHON_INSTALL_DIR=..", "-DTESSARK_PYTHON_RPATH=$ORIGIN/lib",
        ], check=True)
        subprocess.run(["cmake", "--build", str(build), "-j", jobs, "--target", "tessark_python"], check=True)
        for component in ("runtime", "python"):
            subprocess.run(["cmake", "--install", str(build), "--component", component], check=True)
        if not any(package.glob("_tessark*.so")):
            raise RuntimeError("the module was not built: python3-dev and pybind11-dev are needed")


# Everything setuptools writes stays in build-pip/ (beside CMake's build/).
os.makedirs(HERE / "build-pip", exist_ok=True)

setup(
    name="tessark",
    version=project_version(),
    description="Exif metadata of camera and phone images (Python module of the tessark library)",
    license="see debian/copyright",
    python_requires=">=3.9",
    packages=["tessark"],
    package_dir={"tessark": "python/tessark"},
    package_data={"tessark": ["py.typed"]},
    ext_modules=[Extension("tessark._tessark", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    extras_require={"dask": ["dask", "distributed", "fsspec", "pandas"], "http": ["aiohttp", "requests"]},
    options={"build": {"build_base": "build-pip"}, "egg_info": {"egg_base": "build-pip"}},
    zip_safe=False,
)
