# Refuses an include path that climbs out of a folder ("../app/station.h", "coverage/../app/x.h")
# or starts at the root. The compiler looks for a quoted include in the including file's own
# folder before any include root, so from src/coverage "../app/station.h" would reach a higher
# layer that the layer's include root (cmake/Layers.cmake) hides; every path must name its file
# from the top of the source tree instead ("app/station.h"), where the include roots decide.
#
# cmake -DROOT=<source tree> -P IncludePaths.cmake      checks src, tests, fuzz and bench
# cmake -DFILES=<file;file> -P IncludePaths.cmake       checks those files
# Fails with one line per offending include: the file and the include.
# SPDX-License-Identifier: MIT

if(DEFINED ROOT)
  set(FILES "")
  foreach(dir IN ITEMS src tests fuzz bench)
    file(GLOB_RECURSE found ${ROOT}/${dir}/*.h ${ROOT}/${dir}/*.hpp ${ROOT}/${dir}/*.cpp
         ${ROOT}/${dir}/*.cc)
    list(APPEND FILES ${found})
  endforeach()
endif()

set(offences 0)
foreach(file IN LISTS FILES)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*[\"<](/|([^\">]*/)?\\.\\.([/\">]))")
      string(STRIP "${line}" shown)
      message("${file}: ${shown}: name the file from the top of the source tree")
      math(EXPR offences "${offences} + 1")
    endif()
  endforeach()
endforeach()
if(offences GREATER 0)
  message(FATAL_ERROR "${offences} include path(s) climb out of their folder")
endif()
