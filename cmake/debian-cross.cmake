# Cross build for a Debian 12 board with Debian's cross compiler and the board's libraries
# unpacked by scripts/setup-cross.sh into build/sysroot/<arch>. Included by the toolchain file
# of each architecture after it sets RIZUZEZ_CROSS_ARCH, RIZUZEZ_CROSS_TRIPLE,
# RIZUZEZ_CROSS_PROCESSOR and RIZUZEZ_CROSS_QEMU.
# SPDX-License-Identifier: MIT
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${RIZUZEZ_CROSS_PROCESSOR})

if(DEFINED ENV{RIZUZEZ_SYSROOT})
  set(CMAKE_SYSROOT $ENV{RIZUZEZ_SYSROOT})
else()
  get_filename_component(CMAKE_SYSROOT
                         "${CMAKE_CURRENT_LIST_DIR}/../build/sysroot/${RIZUZEZ_CROSS_ARCH}" ABSOLUTE)
endif()
if(NOT EXISTS "${CMAKE_SYSROOT}/.complete")
  message(FATAL_ERROR "no ${RIZUZEZ_CROSS_ARCH} sysroot at ${CMAKE_SYSROOT}: "
                      "run scripts/setup-cross.sh ${RIZUZEZ_CROSS_ARCH} first")
endif()

set(CMAKE_C_COMPILER ${RIZUZEZ_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${RIZUZEZ_CROSS_TRIPLE}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${RIZUZEZ_CROSS_TRIPLE})

set(CMAKE_FIND_ROOT_PATH ${CMAKE_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config (libmicrohttpd) reads the board's .pc files and prefixes their paths with the sysroot.
set(ENV{PKG_CONFIG_DIR} "")
set(ENV{PKG_CONFIG_LIBDIR}
    "${CMAKE_SYSROOT}/usr/lib/${RIZUZEZ_CROSS_TRIPLE}/pkgconfig:${CMAKE_SYSROOT}/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} ${CMAKE_SYSROOT})

# Programs built here run under qemu-user with the sysroot's loader and libraries; ctest and
# gtest_discover_tests prefix them with this.
# Qt finds its platform plugins (offscreen) by listing its plugin folder, which qemu's -L does
# not redirect into the sysroot: the folder is named outright.
set(CMAKE_CROSSCOMPILING_EMULATOR
    env QT_PLUGIN_PATH=${CMAKE_SYSROOT}/usr/lib/${RIZUZEZ_CROSS_TRIPLE}/qt6/plugins
    ${RIZUZEZ_CROSS_QEMU} -L ${CMAKE_SYSROOT})
# Libraries of the sysroot that other libraries need (Qt's own dependencies) are found at link
# time through the sysroot's ld.so paths.
string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT
       " -Wl,-rpath-link,${CMAKE_SYSROOT}/usr/lib/${RIZUZEZ_CROSS_TRIPLE}")
string(APPEND CMAKE_SHARED_LINKER_FLAGS_INIT
       " -Wl,-rpath-link,${CMAKE_SYSROOT}/usr/lib/${RIZUZEZ_CROSS_TRIPLE}")

# Qt's code generators (moc) are the host's.
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)

set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${RIZUZEZ_CROSS_ARCH})
