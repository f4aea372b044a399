# The library's layers, one static library per directory:
#
#   platform -> base -> container -> jpeg -> tiff -> exif -> focal -> transform -> exports
#
# A layer reaches the headers of the layers it depends on and of no other:
# each directory is seen through a directory of its own in the build tree
# (layers/<dir>/<dir> links to the sources), and only the layers a target
# links put theirs on its include path. An include that points up or sideways
# ("exif/..." from tiff/) is not found and fails the build; see
# tests/layers/ and ARCHITECTURE.md.

# Puts dir/ of the source tree on target's include path, as "dir/...".
function(tsk_stage_include target scope dir)
  set(stage ${CMAKE_BINARY_DIR}/layers/${dir})
  if(NOT EXISTS ${stage}/${dir})
    file(MAKE_DIRECTORY ${stage})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${dir} ${stage}/${dir} SYMBOLIC)
  endif()
  target_include_directories(${target} ${scope} ${stage})
endfunction()

# tsk_add_layer(<target> DEPENDS <layers and libraries>...)
# Builds every .cpp of the calling directory into <target>; dropping a file
# into the directory is all it takes to add one.
function(tsk_add_layer target)
  cmake_parse_arguments(L "" "" "DEPENDS" ${ARGN})
  get_filename_component(dir ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  file(GLOB src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${target} STATIC ${src})
  tsk_stage_include(${target} PUBLIC ${dir})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/include)
  target_link_libraries(${target} PUBLIC ${L_DEPENDS})
  set_property(GLOBAL APPEND PROPERTY TSK_LAYERS ${target})
endfunction()
