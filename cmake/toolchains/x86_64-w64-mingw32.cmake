# Cross build for 64-bit Windows with Debian's mingw-w64 (g++-mingw-w64-x86-64):
#   cmake -S . -B build-windows --toolchain cmake/toolchains/x86_64-w64-mingw32.cmake
# The compiler of the win32 thread model: its C++ runtime uses the system's
# once-flags, mutexes and thread-local slots, which allocate nothing, where
# the posix model's winpthreads makes its mutexes on the heap at first use
# (and fails, with a crash, when the heap is exhausted). The runtime is
# linked statically, so ondrivo.dll needs only the system's DLLs. GCC 12's
# win32 model has no std::thread; the tests start their threads with
# CreateThread (tests/windows/test_thread.cpp).
# With wine64 installed, the test programs run under it through ctest.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ondrivo_mingw_prefix x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ondrivo_mingw_prefix}-gcc-win32)
set(CMAKE_CXX_COMPILER ${ondrivo_mingw_prefix}-g++-win32)
set(CMAKE_RC_COMPILER ${ondrivo_mingw_prefix}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${ondrivo_mingw_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every program (the tests, the examples) carries its own C++ runtime, as
# ondrivo.dll does: nothing to put on a PATH under wine or on a user's
# machine.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Test programs run under wine64 when it is there (Debian keeps it out of PATH).
find_program(ONDRIVO_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(ONDRIVO_WINE64 NAMES wine64 wine)
if(ONDRIVO_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ONDRIVO_WINE64})
endif()
