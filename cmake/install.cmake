# Install rules: the headers (C, and C++ under vorn/), libvorn (shared, with
# SONAME and version links, and static), libvorn-render (shared) and the C++
# renderers (static), the vorn and vorn-render tools and their man pages, a
# CMake package giving vorn::vorn, vorn::vorn_static, vorn::cpp, vorn::render
# and vorn::render_c, vorn.pc, vorn-render.pc and vorn-cpp.pc for pkg-config,
# and the licence and changelog.
include(CMakePackageConfigHelpers)

install(TARGETS vorn_shared vorn_static vorn_cpp vorn_render vorn_render_shared EXPORT vornTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/build/x86/vorn.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/vorn/vorn.hpp ${PROJECT_SOURCE_DIR}/include/vorn/render.hpp
              ${PROJECT_SOURCE_DIR}/include/vorn/check.hpp
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vorn)
install(FILES ${PROJECT_SOURCE_DIR}/render_c/vorn_render.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
list(TRANSFORM VORN_CORE_HEADERS PREPEND ${PROJECT_SOURCE_DIR}/core/src/lib/ OUTPUT_VARIABLE _vorn_core_files)
install(FILES ${_vorn_core_files} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vorn/core)
install(TARGETS vorn vorn-render RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/doc/vorn.1 ${PROJECT_SOURCE_DIR}/doc/vorn-render.1
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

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
configure_file(${PROJECT_SOURCE_DIR}/cmake/vorn-render.pc.in ${PROJECT_BINARY_DIR}/vorn-render.pc @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/cmake/vorn-cpp.pc.in ${PROJECT_BINARY_DIR}/vorn-cpp.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/vorn.pc ${PROJECT_BINARY_DIR}/vorn-render.pc
  ${PROJECT_BINARY_DIR}/vorn-cpp.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The licence, beside the documentation.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
