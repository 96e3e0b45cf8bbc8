# Installs the build tree into a fresh prefix, then configures, builds and
# runs the separate project in consumer/ against it with find_package.
# Arguments: -DBUILD_DIR -DWORK_DIR -DCONSUMER -DVERSION -DLIBDIR
#            -DGENERATOR -DC_COMPILER

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "${command} failed (${rc}):\n${out}")
  endif()
  message(STATUS "${out}")
endfunction()

set(prefix ${WORK_DIR}/prefix)
set(build ${WORK_DIR}/build)
file(REMOVE_RECURSE ${WORK_DIR})

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
string(REGEX MATCH "^[0-9]+" major "${VERSION}")
foreach(file include/ondrivo.h ${LIBDIR}/libondrivo.so ${LIBDIR}/libondrivo.so.${major}
             ${LIBDIR}/libondrivo.so.${VERSION} ${LIBDIR}/cmake/ondrivo/ondrivoConfig.cmake)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()

run(${CMAKE_COMMAND} -S ${CONSUMER} -B ${build} -G ${GENERATOR} -DCMAKE_C_COMPILER=${C_COMPILER}
    -DCMAKE_PREFIX_PATH=${prefix} -DONDRIVO_EXPECTED_VERSION=${VERSION})
run(${CMAKE_COMMAND} --build ${build})
run(${build}/consumer)
