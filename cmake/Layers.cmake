# One static library per layer of the core, each seeing only its own and lower layers.
#
# Every layer gets an include root of its own in the build tree, holding links to the source
# folders of that layer and the layers below it: the root of "coverage" holds base/, geodesy/
# and coverage/ and nothing else. A layer's target has only that root on its include path
# (and, through its dependencies, the lower layers' smaller roots), never src/ itself, so an
# `#include "app/..."` in a coverage file finds no such file and the build stops there.
#
# A quoted include is looked for in the including file's own folder first, which no include
# root can hide: "../app/station.h" from src/coverage would still find src/app. So before any
# layer compiles, cmake/IncludePaths.cmake refuses every include path that climbs out of its
# folder (or starts at the root), in src, tests, fuzz and bench.
# SPDX-License-Identifier: MIT

set(RIZUZEZ_LAYER_ROOT ${CMAKE_BINARY_DIR}/layers)
set(RIZUZEZ_CORE_LAYERS "")

file(GLOB_RECURSE rizuzez_include_scan CONFIGURE_DEPENDS
     ${CMAKE_SOURCE_DIR}/src/*.h ${CMAKE_SOURCE_DIR}/src/*.hpp ${CMAKE_SOURCE_DIR}/src/*.cpp
     ${CMAKE_SOURCE_DIR}/src/*.cc ${CMAKE_SOURCE_DIR}/tests/*.h ${CMAKE_SOURCE_DIR}/tests/*.hpp
     ${CMAKE_SOURCE_DIR}/tests/*.cpp ${CMAKE_SOURCE_DIR}/tests/*.cc ${CMAKE_SOURCE_DIR}/fuzz/*.h
     ${CMAKE_SOURCE_DIR}/fuzz/*.hpp ${CMAKE_SOURCE_DIR}/fuzz/*.cpp ${CMAKE_SOURCE_DIR}/fuzz/*.cc
     ${CMAKE_SOURCE_DIR}/bench/*.h ${CMAKE_SOURCE_DIR}/bench/*.hpp ${CMAKE_SOURCE_DIR}/bench/*.cpp
     ${CMAKE_SOURCE_DIR}/bench/*.cc)
set(rizuzez_include_stamp ${CMAKE_BINARY_DIR}/include_paths.checked)
add_custom_command(
  OUTPUT ${rizuzez_include_stamp}
  COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_SOURCE_DIR} -P ${CMAKE_SOURCE_DIR}/cmake/IncludePaths.cmake
  COMMAND ${CMAKE_COMMAND} -E touch ${rizuzez_include_stamp}
  DEPENDS ${rizuzez_include_scan} ${CMAKE_SOURCE_DIR}/cmake/IncludePaths.cmake
  COMMENT "Checking that no include path climbs out of its folder"
  VERBATIM)
add_custom_target(rizuzez_include_paths DEPENDS ${rizuzez_include_stamp})

# rizuzez_layer(name [below]): the library rizuzez_<name> on top of rizuzez_<below>.
function(rizuzez_layer name)
  set(below ${ARGN})
  set(visible ${name})
  if(below)
    get_property(lower GLOBAL PROPERTY RIZUZEZ_LAYER_SEES_${below})
    list(APPEND visible ${lower})
  endif()
  set_property(GLOBAL PROPERTY RIZUZEZ_LAYER_SEES_${name} ${visible})

  set(root ${RIZUZEZ_LAYER_ROOT}/${name})
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root})
  foreach(layer IN LISTS visible)
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${layer} ${root}/${layer} SYMBOLIC)
  endforeach()

  add_library(rizuzez_${name} STATIC)
  add_dependencies(rizuzez_${name} rizuzez_include_paths)
  target_include_directories(rizuzez_${name} PUBLIC ${root})
  target_link_libraries(rizuzez_${name} PRIVATE rizuzez_warnings)
  if(below)
    target_link_libraries(rizuzez_${name} PUBLIC rizuzez_${below})
  endif()
  list(APPEND RIZUZEZ_CORE_LAYERS rizuzez_${name})
  set(RIZUZEZ_CORE_LAYERS ${RIZUZEZ_CORE_LAYERS} PARENT_SCOPE)
endfunction()
