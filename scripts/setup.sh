#!/usr/bin/env bash
# Installs what building and testing ondrivo needs, when it is missing:
# a C/C++ compiler, CMake >= 3.25, make, GoogleTest, and Python 3 with venv.
# `setup.sh fuzz` also installs clang with its libFuzzer runtime; `setup.sh
# bench` the peers of the native benchmark, GSL and Boost's headers;
# `setup.sh clang` clang alone; `setup.sh aarch64` the cross toolchain for
# 64-bit ARM and qemu-user to run its programs; `setup.sh aarch64-python`
# that and mmdebstrap, which makes a Debian arm64 root with Python in it.
# `setup.sh windows` the mingw-w64 cross compiler, GoogleTest's sources and
# wine64, for ondrivo.dll and its tests.
set -euo pipefail

install() {
  echo "setup: installing $*"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "$@" >/dev/null
}

need=()
command -v g++ >/dev/null 2>&1 || need+=(g++)
command -v gcc >/dev/null 2>&1 || need+=(gcc)
command -v make >/dev/null 2>&1 || need+=(make)
command -v nm >/dev/null 2>&1 || need+=(binutils)
if ! command -v cmake >/dev/null 2>&1 ||
   ! cmake -P /dev/stdin <<<'if(CMAKE_VERSION VERSION_LESS 3.25)
message(FATAL_ERROR "old")
endif()' >/dev/null 2>&1; then
  need+=(cmake)
fi
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
if ! command -v python3 >/dev/null 2>&1; then
  need+=(python3 python3-dev python3-venv)
else
  python3 -c 'import venv, ensurepip' >/dev/null 2>&1 || need+=(python3-venv)
  # The headers that building the extension module needs.
  inc=$(python3 -c 'import sysconfig; print(sysconfig.get_paths()["include"])')
  [ -f "$inc/Python.h" ] || need+=(python3-dev)
fi

if [ ${#need[@]} -gt 0 ]; then
  install "${need[@]}"
fi

# The fuzzer: Debian's clang, and the runtime package of its own version
# (only recommended by clang, so not pulled in without recommends).
if [ "${1:-}" = fuzz ]; then
  command -v clang++ >/dev/null 2>&1 || install clang
  major=$(clang++ -dumpversion | cut -d. -f1)
  runtime=$(clang++ -print-file-name="libclang_rt.fuzzer-$(uname -m).a")
  [ -f "$runtime" ] || install "libclang-rt-$major-dev"
fi

# The Windows DLL: the mingw-w64 compiler of the win32 thread model with its
# binutils (objdump lists the DLL's exports), GoogleTest's sources to build
# for it, and wine64 to run the tests.
if [ "${1:-}" = windows ]; then
  win=()
  command -v x86_64-w64-mingw32-g++-win32 >/dev/null 2>&1 || win+=(g++-mingw-w64-x86-64-win32)
  command -v x86_64-w64-mingw32-objdump >/dev/null 2>&1 || win+=(binutils-mingw-w64-x86-64)
  [ -f /usr/src/googletest/CMakeLists.txt ] || win+=(googletest)
  [ -x /usr/lib/wine/wine64 ] || command -v wine64 >/dev/null 2>&1 || win+=(wine64)
  if [ ${#win[@]} -gt 0 ]; then
    install "${win[@]}"
  fi
fi

if [ "${1:-}" = clang ]; then
  command -v clang++ >/dev/null 2>&1 || install clang
fi

# GoogleTest for the target is built from the sources of Debian's googletest
# package (which libgtest-dev depends on).
if [ "${1:-}" = aarch64 ] || [ "${1:-}" = aarch64-python ]; then
  need=()
  command -v aarch64-linux-gnu-g++ >/dev/null 2>&1 || need+=(g++-aarch64-linux-gnu)
  command -v qemu-aarch64 >/dev/null 2>&1 || need+=(qemu-user)
  [ -f /usr/src/googletest/CMakeLists.txt ] || need+=(googletest)
  if [ "$1" = aarch64-python ]; then
    command -v mmdebstrap >/dev/null 2>&1 || need+=(mmdebstrap)
  fi
  if [ ${#need[@]} -gt 0 ]; then
    install "${need[@]}"
  fi
fi

# The native benchmark's peers; the library itself never uses them.
if [ "${1:-}" = bench ]; then
  bench=()
  [ -f /usr/include/gsl/gsl_interp.h ] || bench+=(libgsl-dev)
  [ -f /usr/include/boost/math/interpolators/barycentric_rational.hpp ] || bench+=(libboost-dev)
  [ ${#bench[@]} -eq 0 ] || install "${bench[@]}"
fi
