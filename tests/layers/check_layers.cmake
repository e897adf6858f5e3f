# Compiles one include of every layer's header with every layer's include path: a layer must
# reach its own and lower layers' headers and must not reach any higher layer's.
#
# cmake -DCXX=<compiler> -DWORK=<scratch folder> -DLAYERS=base;geodesy;... -DHEADERS=base/clock.h;...
#       -DINCLUDES_<layer>=<include folders of rizuzez_<layer>> -P check_layers.cmake
# SPDX-License-Identifier: MIT

file(MAKE_DIRECTORY ${WORK})
set(failures 0)
list(LENGTH LAYERS count)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  list(GET LAYERS ${i} layer)
  set(flags "")
  foreach(dir IN LISTS INCLUDES_${layer})
    list(APPEND flags -I${dir})
  endforeach()
  foreach(j RANGE ${last})
    list(GET HEADERS ${j} header)
    set(probe ${WORK}/${layer}_includes_${j}.cpp)
    file(WRITE ${probe} "#include \"${header}\"\n")
    execute_process(COMMAND ${CXX} -std=c++20 -fsyntax-only ${flags} ${probe}
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(j LESS_EQUAL i AND NOT rc EQUAL 0)
      message(SEND_ERROR "${layer} cannot include its own or a lower layer's \"${header}\":\n${err}")
      math(EXPR failures "${failures} + 1")
    elseif(j GREATER i)
      if(rc EQUAL 0)
        message(SEND_ERROR "${layer} includes the higher layer's \"${header}\" and still builds")
        math(EXPR failures "${failures} + 1")
      elseif(NOT err MATCHES "${header}")
        message(SEND_ERROR "${layer} including \"${header}\" fails for another reason:\n${err}")
        math(EXPR failures "${failures} + 1")
      endif()
    endif()
  endforeach()
endforeach()
if(failures EQUAL 0)
  message(STATUS "every layer reaches its own and lower layers only")
endif()
