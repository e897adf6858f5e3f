# Run by cpack in a cross build (CPACK_PROJECT_CONFIG_FILE): the package's Depends from the
# shared libraries the programs need (their NEEDED entries) and the shlibs lines of the board's
# library packages, which dpkg-shlibdeps would take from installed packages of the host's own
# architecture only.
# SPDX-License-Identifier: MIT
set(depends)
foreach(program IN LISTS CPACK_RIZUZEZ_PROGRAMS)
  if(NOT EXISTS "${program}")
    continue()
  endif()
  execute_process(COMMAND readelf -d "${program}" OUTPUT_VARIABLE dynamic COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "\\(NEEDED\\)[^[]*\\[[^]]+\\]" needed "${dynamic}")
  foreach(entry IN LISTS needed)
    string(REGEX REPLACE ".*\\[(.+)\\.so\\.([0-9.]+)\\]" "\\1 \\2" key "${entry}")
    file(STRINGS "${CPACK_RIZUZEZ_SHLIBS}" line REGEX "^${key} ")
    if(NOT line)
      message(FATAL_ERROR "no package is known for ${entry} (in ${CPACK_RIZUZEZ_SHLIBS})")
    endif()
    list(GET line 0 line)
    string(REGEX REPLACE "^[^ ]+ [^ ]+ " "" dependency "${line}")
    list(APPEND depends "${dependency}")
  endforeach()
endforeach()
list(REMOVE_DUPLICATES depends)
list(SORT depends)
list(JOIN depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
