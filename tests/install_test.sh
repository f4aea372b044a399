#!/usr/bin/env bash
# Installs the build tree into a scratch prefix, then builds the example
# application against it twice: with find_package and with pkg-config
# alone. Both must run on the project's sample image. Also checks that the
# installed libraries export what the recorded ABI lists and nothing else.
# usage: install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1 src=$2
work=$(mktemp -d "$build/install-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null
# A sanitized build's libraries need the sanitizer runtime in the program too.
cxxflags=
if grep -q '^TESSARK_SANITIZE:BOOL=ON' "$build/CMakeCache.txt"; then
  cxxflags="-fsanitize=address,undefined"
fi
for f in lib/libtessark.so lib/libneskcomm.so lib/liborthik.so include/tessark/tessark.h \
         include/tessark/neskcomm.h bin/tessark lib/pkgconfig/tessark.pc lib/cmake/Tessark/TessarkConfig.cmake; do
  [[ -e $prefix/$f ]] || { echo "missing after install: $f"; exit 1; }
done

# The 28 C++ functions of tessark.h, and exactly the C functions that
# tessark/extra.h declares.
other=$(nm -D --defined-only "$prefix/lib/libtessark.so" | awk '{print $3}' | grep -v '^_Z[0-9]*tsk' | sort || true)
extras=$(grep -o '^TSK_EXTRA_API [^(]*(' "$src/include/tessark/extra.h" | sed 's/($//; s/.*[ *]//' | sort)
if [[ "$other" != "$extras" ]]; then
  echo "libtessark's exports beyond the tsk C++ functions differ from tessark/extra.h:"
  diff <(echo "$extras") <(echo "$other") || true
  exit 1
fi
count=$(nm -D --defined-only "$prefix/lib/libtessark.so" | grep -c ' T _Z[0-9]*tsk')
[[ $count -eq 28 ]] || { echo "libtessark exports $count tsk functions, not 28"; exit 1; }
[[ -e $prefix/include/tessark/extra.h ]] || { echo "missing after install: include/tessark/extra.h"; exit 1; }

# The host's manual page, completions and camera table; the page reads.
for f in share/man/man1/tessark.1 share/bash-completion/completions/tessark share/zsh/vendor-completions/_tessark \
         share/tessark/Camera.dat; do
  [[ -e $prefix/$f ]] || { echo "missing after install: $f"; exit 1; }
done
if command -v man >/dev/null; then
  MANPATH=$prefix/share/man man tessark 2>/dev/null | grep -q 'tessark info' || { echo "man tessark does not show the page"; exit 1; }
fi
bash -n "$prefix/share/bash-completion/completions/tessark"
( source "$prefix/share/bash-completion/completions/tessark"
  COMP_WORDS=(tessark inf); COMP_CWORD=1; _tessark; [[ ${COMPREPLY[*]} == info ]] ) ||
  { echo "bash completion does not complete 'inf' to 'info'"; exit 1; }

version=$(sed -n 's/^project(Tessark VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
# A program built with the old std::string layout would link and then
# corrupt memory: the header refuses it.
if echo '#include <tessark/tessark.h>' | g++ -std=c++17 -D_GLIBCXX_USE_CXX11_ABI=0 -I"$prefix/include" \
     -fsyntax-only -x c++ - 2>/dev/null; then
  echo "the headers accept the old std::string ABI"; exit 1
fi

"$src/scripts/check-abi.sh" "$version" "$src/debian/libtessark${version%%.*}.symbols" "$src/debian/changelog" \
  "$prefix"/lib/libtessark.so "$prefix"/lib/libneskcomm.so "$prefix"/lib/liborthik.so

"$prefix/bin/tessark" sample "$work/sample.jpg"
# The installed host reads the installed camera table (with data
# directories of its own, so that one installed on the machine is not read
# first).
XDG_DATA_HOME=$work/data XDG_DATA_DIRS=$work/data "$prefix/bin/tessark" factor 2>/dev/null |
  grep -q "$prefix/share/tessark/Camera.dat (read)" ||
  { echo "the installed camera table is not found"; exit 1; }

cmake -S "$src/examples" -B "$work/cmake-build" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_FLAGS="$cxxflags" >/dev/null
cmake --build "$work/cmake-build" >/dev/null
"$work/cmake-build/exif_dump" "$work/sample.jpg" | grep -q 'make: '

PKG_CONFIG_PATH=$prefix/lib/pkgconfig
export PKG_CONFIG_PATH
g++ -std=c++17 $cxxflags -o "$work/pc-build" "$src/examples/exif_dump.cpp" $(pkg-config --cflags --libs tessark)
"$work/pc-build" "$work/sample.jpg" | grep -q 'make: '
# The Python module, from the installed tree as the README says (a sanitized
# module would need the sanitizer runtime preloaded into Python).
pydir=$(sed -n 's/^TESSARK_PYTHON_INSTALL_DIR:STRING=//p' "$build/CMakeCache.txt")
python=$(sed -n 's/^Python3_EXECUTABLE:FILEPATH=//p' "$build/CMakeCache.txt")
if [[ -n $pydir && -d $prefix/$pydir/tessark && -z $cxxflags ]]; then
  make=$(PYTHONPATH=$prefix/$pydir "$python" -c "import sys, tessark; print(tessark.read(sys.argv[1])['make'])" "$work/sample.jpg")
  [[ -n $make ]] || { echo "the installed Python module read no make"; exit 1; }
fi
echo "install test passed"
