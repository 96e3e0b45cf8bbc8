#!/usr/bin/env bash
# The Python module cross-built for 64-bit ARM Linux and its test suite run
# under qemu-user, by the interpreter, NumPy, SciPy, pytest and Hypothesis
# of a Debian arm64 root (extracted by mmdebstrap from Debian's packages; no
# chroot, no binfmt registration: qemu-aarch64 -L finds the root's loader
# and libraries).
#   tests/aarch64/python.sh [PYTEST ARGS...]
set -euo pipefail
cd "$(dirname "$0")/../.."
work=$PWD/build-aarch64-python
root=$work/root
bash scripts/setup.sh aarch64-python

if [ ! -x "$root/usr/bin/python3.11" ]; then
  rm -rf "$root"
  mmdebstrap --variant=extract --arch=arm64 --mode=root \
    --include=python3,python3-dev,python3-numpy,python3-scipy,python3-pytest,python3-hypothesis \
    bookworm "$root" http://deb.debian.org/debian
  # Extraction runs no maintainer scripts, so the alternatives that name the
  # BLAS and LAPACK that NumPy loads are set here.
  ln -sf blas/libblas.so.3 "$root/usr/lib/aarch64-linux-gnu/libblas.so.3"
  ln -sf lapack/liblapack.so.3 "$root/usr/lib/aarch64-linux-gnu/liblapack.so.3"
fi

# The root's interpreter behind a host script, which is what sys.executable
# names (-0 gives the interpreter the script's path as its argv[0]; it finds
# its library from there), so that the suite's subprocesses run under qemu
# too. LD_PRELOAD meant for the interpreter goes to it, not to qemu.
python=$root/usr/local/bin/python3
mkdir -p "$(dirname "$python")"
cat >"$python" <<SCRIPT
#!/bin/sh
preload=\${LD_PRELOAD:-}
unset LD_PRELOAD
exec qemu-aarch64 -L "$root" \${preload:+-E LD_PRELOAD=\$preload} -0 "\$0" "$root/usr/bin/python3.11" "\$@"
SCRIPT
chmod +x "$python"

# The module is built against NumPy 2's headers, as every wheel is (its
# build requires numpy>=2), from NumPy's aarch64 wheel on PyPI; it runs with
# the root's older NumPy, as a wheel does.
numpy_include=$work/numpy/numpy/_core/include
if [ ! -f "$numpy_include/numpy/arrayobject.h" ]; then
  rm -rf "$work/numpy"
  python3 -m pip download -q --disable-pip-version-check --no-deps --only-binary=:all: \
    --platform manylinux_2_17_aarch64 --python-version 3.11 "numpy>=2" -d "$work/numpy"
  python3 -m zipfile -e "$work"/numpy/numpy-*.whl "$work/numpy"
fi

build=$work/build
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchains/aarch64-linux-gnu.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DONDRIVO_WERROR=ON -DONDRIVO_PYTHON=ON -DONDRIVO_TESTS=OFF \
  -DPython_EXECUTABLE="$python" \
  -DPython_INCLUDE_DIR="$root/usr/include/python3.11" \
  -DPython_NumPy_INCLUDE_DIR="$numpy_include" \
  -DCMAKE_CXX_FLAGS="-idirafter $root/usr/include"
cmake --build "$build" -j "${JOBS:-2}"

# No fused multiply-add in the module either.
cmake -DOBJDUMP=aarch64-linux-gnu-objdump -DBINARY="$(ls "$build"/python/ondrivo*.so)" -P tests/check_no_fma.cmake

# The failing malloc that the allocation tests preload is built for the
# target too.
CC="aarch64-linux-gnu-gcc -idirafter $root/usr/include" PYTHONPATH="$build/python" "$python" -m pytest tests/python -q -p no:cacheprovider "$@"
