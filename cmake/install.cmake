# Install layout: P/lib (shared libraries, pkg-config and CMake package files),
# P/include/tessark (public headers), P/bin/tessark (the host).
include(CMakePackageConfigHelpers)

install(TARGETS tessark neskcomm orthik EXPORT TessarkTargets
  LIBRARY DESTINATION lib
  INCLUDES DESTINATION include)
install(TARGETS tessark_cli RUNTIME DESTINATION bin)
# The example camera table, read by the host when the private temporary
# directory has no Camera.dat.
install(FILES ${CMAKE_SOURCE_DIR}/resources/Camera.dat.example DESTINATION share/tessark RENAME Camera.dat)
# The manual page and the bash and zsh completions of the host.
install(FILES ${CMAKE_SOURCE_DIR}/man/tessark.1 DESTINATION share/man/man1)
install(FILES ${CMAKE_SOURCE_DIR}/completion/tessark.bash DESTINATION share/bash-completion/completions RENAME tessark)
install(FILES ${CMAKE_SOURCE_DIR}/completion/_tessark DESTINATION share/zsh/vendor-completions)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/include/tessark DESTINATION include)

install(EXPORT TessarkTargets NAMESPACE Tessark:: DESTINATION lib/cmake/Tessark)
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/TessarkConfig.cmake.in
  ${CMAKE_BINARY_DIR}/TessarkConfig.cmake INSTALL_DESTINATION lib/cmake/Tessark)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/TessarkConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/TessarkConfig.cmake ${CMAKE_BINARY_DIR}/TessarkConfigVersion.cmake
  DESTINATION lib/cmake/Tessark)

configure_file(${CMAKE_SOURCE_DIR}/cmake/tessark.pc.in ${CMAKE_BINARY_DIR}/tessark.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/tessark.pc DESTINATION lib/pkgconfig)
