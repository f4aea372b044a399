# Install layout: P/LIBDIR (shared libraries, pkg-config and CMake package
# files), P/include/tessark (public headers), P/bin/tessark (the host);
# LIBDIR is lib unless CMAKE_INSTALL_LIBDIR says otherwise.
#
# Every install rule names one of these components; each Debian package is
# made of exactly one of them (debian/rules), so a rule added here or in a
# subdirectory lands in its package without touching the packaging:
#   runtime  the three shared libraries and the camera table (libtessark1)
#   dev      headers, the unversioned .so links, tessark.pc, the CMake package (libtessark-dev)
#   host     the tessark program, its man page and shell completion (tessark)
#   python   the Python module, installed to TESSARK_PYTHON_INSTALL_DIR (python3-tessark)
# A rule without a component fails `make deb`.
include(CMakePackageConfigHelpers)

install(TARGETS tessark neskcomm orthik EXPORT TessarkTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS tessark_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT host)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/include/tessark DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)
# The camera table, in the library's package: the library itself looks for
# it in the installed prefix's share/tessark (and in the XDG data
# directories, /usr/share among them), so every program gets the same one.
install(FILES ${CMAKE_SOURCE_DIR}/resources/Camera.dat.example DESTINATION ${CMAKE_INSTALL_DATADIR}/tessark
  RENAME Camera.dat COMPONENT runtime)
# The manual page and the bash and zsh completions of the host.
install(FILES ${CMAKE_SOURCE_DIR}/man/tessark.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT host)
install(FILES ${CMAKE_SOURCE_DIR}/completion/tessark.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
  RENAME tessark COMPONENT host)
install(FILES ${CMAKE_SOURCE_DIR}/completion/_tessark DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions COMPONENT host)

set(_cmakedir ${CMAKE_INSTALL_LIBDIR}/cmake/Tessark)
install(EXPORT TessarkTargets NAMESPACE Tessark:: DESTINATION ${_cmakedir} COMPONENT dev)
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/TessarkConfig.cmake.in
  ${CMAKE_BINARY_DIR}/TessarkConfig.cmake INSTALL_DESTINATION ${_cmakedir})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/TessarkConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/TessarkConfig.cmake ${CMAKE_BINARY_DIR}/TessarkConfigVersion.cmake
  DESTINATION ${_cmakedir} COMPONENT dev)

# tessark.pc finds its prefix from where it lies, so an installed tree can
# be moved. Outside the system directories it also records the library
# directory as a run path, so a program built against a private prefix runs
# without LD_LIBRARY_PATH; packages turn that off (TESSARK_PC_RPATH=OFF).
option(TESSARK_PC_RPATH "tessark.pc adds the library directory as a run path" ON)
file(RELATIVE_PATH TESSARK_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" TESSARK_PC_TO_PREFIX "${TESSARK_PC_TO_PREFIX}")
set(TESSARK_PC_LIBDIR ${CMAKE_INSTALL_LIBDIR})
set(TESSARK_PC_RPATH_FLAG "")
if(TESSARK_PC_RPATH)
  set(TESSARK_PC_RPATH_FLAG " -Wl,-rpath,\${libdir}")
endif()
configure_file(${CMAKE_SOURCE_DIR}/cmake/tessark.pc.in ${CMAKE_BINARY_DIR}/tessark.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/tessark.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)

# What configure found to install, one component a line: `make deb` builds
# the packages whose component is there (python3-tessark only once the
# module is built).
get_cmake_property(_components COMPONENTS)
list(JOIN _components "\n" _components)
file(WRITE ${CMAKE_BINARY_DIR}/install-components.txt "${_components}\n")
