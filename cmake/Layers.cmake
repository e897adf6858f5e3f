# One static library per layer of the core, each seeing only its own and lower layers.
#
# Every layer gets an include root of its own in the build tree, holding links to the source
# folders of that layer and the layers below it: the root of "coverage" holds base/, geodesy/
# and coverage/ and nothing else. A layer's target has only that root on its include path
# (and, through its dependencies, the lower layers' smaller roots), never src/ itself, so an
# `#include "app/..."` in a coverage file finds no such file and the build stops there.
# SPDX-License-Identifier: MIT

set(RIZUZEZ_LAYER_ROOT ${CMAKE_BINARY_DIR}/layers)
set(RIZUZEZ_CORE_LAYERS "")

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
  target_include_directories(rizuzez_${name} PUBLIC ${root})
  target_link_libraries(rizuzez_${name} PRIVATE rizuzez_warnings)
  if(below)
    target_link_libraries(rizuzez_${name} PUBLIC rizuzez_${below})
  endif()
  list(APPEND RIZUZEZ_CORE_LAYERS rizuzez_${name})
  set(RIZUZEZ_CORE_LAYERS ${RIZUZEZ_CORE_LAYERS} PARENT_SCOPE)
endfunction()
