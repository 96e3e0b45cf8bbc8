# Cross build for 64-bit ARM Linux with Debian's cross toolchain
# (g++-aarch64-linux-gnu), the tests run under qemu-user (qemu-user):
#   cmake -S . -B build-aarch64 \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake \
#     -DONDRIVO_GTEST_SOURCE=/usr/src/googletest
#   cmake --build build-aarch64 -j2 && ctest --test-dir build-aarch64
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(ONDRIVO_CROSS_TRIPLE aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${ONDRIVO_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${ONDRIVO_CROSS_TRIPLE}-g++)

# The target's libraries and headers; programs (nm, objdump, Python) are the host's.
set(ONDRIVO_CROSS_SYSROOT /usr/${ONDRIVO_CROSS_TRIPLE} CACHE PATH "The target's root of libraries")
set(CMAKE_FIND_ROOT_PATH ${ONDRIVO_CROSS_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The target's binaries run under user-mode emulation, its loader and
# libraries taken from the sysroot.
find_program(ONDRIVO_QEMU_AARCH64 NAMES qemu-aarch64 qemu-aarch64-static)
if(ONDRIVO_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ONDRIVO_QEMU_AARCH64} -L ${ONDRIVO_CROSS_SYSROOT})
endif()
