# What a Windows user gets from cmake --install: ondrivo.dll in bin, its
# import library libondrivo.dll.a and the CMake package in lib, ondrivo.h in
# include; and a DLL that needs nothing but the system's own DLLs (its C++
# runtime is linked in: no libstdc++-6.dll, libgcc_s or libwinpthread-1.dll).
# Arguments: -DBUILD_DIR=<build> -DPREFIX=<scratch prefix> -DLIBDIR=<lib>
#            -DOBJDUMP=<objdump>
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
  RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed")
endif()
foreach(file bin/ondrivo.dll ${LIBDIR}/libondrivo.dll.a include/ondrivo.h ${LIBDIR}/cmake/ondrivo/ondrivoConfig.cmake)
  if(NOT EXISTS ${PREFIX}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()

execute_process(COMMAND ${OBJDUMP} -p ${PREFIX}/bin/ondrivo.dll OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "objdump failed on ondrivo.dll")
endif()
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
list(TRANSFORM imports REPLACE "^DLL Name: " "")
list(TRANSFORM imports STRIP)
list(TRANSFORM imports TOLOWER)
foreach(dll IN LISTS imports)
  if(NOT dll MATCHES "^(kernel32|msvcrt|ucrtbase|api-ms-win-[a-z0-9-]+)\\.dll$")
    message(FATAL_ERROR "ondrivo.dll needs ${dll}, which is not a system DLL (all: ${imports})")
  endif()
endforeach()
message(STATUS "installed: ondrivo.dll, libondrivo.dll.a, ondrivo.h, the CMake package; ondrivo.dll needs ${imports}")
