# The build fails when the exports of the three shared libraries differ from
# the ABI recorded in debian/libtessark1.symbols, or when debian/changelog
# has no entry for the project's version (scripts/check-abi.sh says what to
# change). It runs whenever one of the libraries is linked again.
set(_symbols ${CMAKE_SOURCE_DIR}/debian/libtessark${PROJECT_VERSION_MAJOR}.symbols)
set(_changelog ${CMAKE_SOURCE_DIR}/debian/changelog)
set(_check ${CMAKE_SOURCE_DIR}/scripts/check-abi.sh)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/abi-check.stamp
  COMMAND ${_check} ${PROJECT_VERSION} ${_symbols} ${_changelog}
          $<TARGET_FILE:tessark> $<TARGET_FILE:neskcomm> $<TARGET_FILE:orthik>
  COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/abi-check.stamp
  DEPENDS tessark neskcomm orthik ${_symbols} ${_changelog} ${_check}
  COMMENT "Checking the exports against the recorded ABI"
  VERBATIM)
add_custom_target(abi_check ALL DEPENDS ${CMAKE_BINARY_DIR}/abi-check.stamp)
