# Run by cpack in a cross build (CPACK_PROJECT_CONFIG_FILE): the package's Depends from the
# shared libraries the programs and their modules need (their NEEDED entries) and the
# shlibs lines of the board's library packages, which dpkg-shlibdeps would take from installed
# packages of the host's own architecture only.
# SPDX-License-Identifier: MIT
set(depends)
file(STRINGS "${CPACK_RIZUZEZ_SHLIBS}" shlibs)
foreach(program IN LISTS CPACK_RIZUZEZ_PROGRAMS)
  if(NOT EXISTS "${program}")
    continue()
  endif()
  execute_process(COMMAND readelf -d "${program}" OUTPUT_VARIABLE dynamic COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "\\(NEEDED\\)[^[]*\\[[^]]+\\]" needed "${dynamic}")
  foreach(entry IN LISTS needed)
    string(REGEX REPLACE ".*\\[(.+)\\.so\\.([0-9.]+)\\]" "\\1 \\2" key "${entry}")
    # Compared as text: a library's name may hold regular-expression signs (libstdc++).
    set(line)
    foreach(candidate IN LISTS shlibs)
      string(FIND "${candidate}" "${key} " at)
      if(at EQUAL 0)
        set(line "${candidate}")
        break()
      endif()
    endforeach()
    if(NOT line)
      message(FATAL_ERROR "no package is known for ${entry} (in ${CPACK_RIZUZEZ_SHLIBS})")
    endif()
    # The dependency is what follows the library's name and version (REGEX REPLACE would
    # apply its ^ again after each replacement and eat the dependency's own words).
    string(REGEX MATCH "^[^ ]+ [^ ]+ (.+)$" dependency "${line}")
    list(APPEND depends "${CMAKE_MATCH_1}")
  endforeach()
endforeach()
list(REMOVE_DUPLICATES depends)
list(SORT depends)
list(JOIN depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
