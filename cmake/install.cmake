# Install rules: the headers (C, and C++ under vorn/), libvorn (shared, with SONAME and version links,
# and static), the vorn tool and its man page, a CMake package giving
# vorn::vorn, vorn::vorn_static and vorn::cpp, and vorn.pc for pkg-config.
include(CMakePackageConfigHelpers)

install(TARGETS vorn_shared vorn_static vorn_cpp EXPORT vornTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/build/x86/vorn.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/vorn/vorn.hpp DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vorn)
list(TRANSFORM VORN_CORE_HEADERS PREPEND ${PROJECT_SOURCE_DIR}/core/src/lib/ OUTPUT_VARIABLE _vorn_core_files)
install(FILES ${_vorn_core_files} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vorn/core)
install(TARGETS vorn RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/doc/vorn.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(_vorn_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/vorn)
install(EXPORT vornTargets NAMESPACE vorn:: DESTINATION ${_vorn_cmake_dir})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/vornConfig.cmake.in
  ${PROJECT_BINARY_DIR}/vornConfig.cmake INSTALL_DESTINATION ${_vorn_cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/vornConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/vornConfig.cmake ${PROJECT_BINARY_DIR}/vornConfigVersion.cmake
  DESTINATION ${_vorn_cmake_dir})

# The .pc file finds the prefix from where it lies, so `cmake --install
# --prefix` anywhere gives a working one.
file(RELATIVE_PATH VORN_PC_TO_PREFIX "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
string(REGEX REPLACE "/$" "" VORN_PC_TO_PREFIX "${VORN_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/vorn.pc.in ${PROJECT_BINARY_DIR}/vorn.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/vorn.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
