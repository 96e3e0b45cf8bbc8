# Installs libondrivo.so (with its SOVERSION links) or ondrivo.dll (in bin,
# with its import library libondrivo.dll.a in lib), ondrivo.h and the CMake
# package that find_package(ondrivo) reads:
#   find_package(ondrivo 0.1 REQUIRED)
#   target_link_libraries(app PRIVATE ondrivo::ondrivo)
include(CMakePackageConfigHelpers)

set(ondrivo_package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/ondrivo)

install(TARGETS ondrivo EXPORT ondrivoTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/matlab/ondrivo.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT ondrivoTargets NAMESPACE ondrivo:: DESTINATION ${ondrivo_package_dir})

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/ondrivoConfig.cmake.in
  ${PROJECT_BINARY_DIR}/ondrivoConfig.cmake
  INSTALL_DESTINATION ${ondrivo_package_dir})
# The interface keeps its functions within a major version.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/ondrivoConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/ondrivoConfig.cmake ${PROJECT_BINARY_DIR}/ondrivoConfigVersion.cmake
  DESTINATION ${ondrivo_package_dir})
