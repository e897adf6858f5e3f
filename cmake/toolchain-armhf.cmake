# 32-bit ARM Debian 12 (armhf, hard float): see debian-cross.cmake.
# SPDX-License-Identifier: MIT
set(RIZUZEZ_CROSS_ARCH armhf)
set(RIZUZEZ_CROSS_TRIPLE arm-linux-gnueabihf)
set(RIZUZEZ_CROSS_PROCESSOR armv7l)
set(RIZUZEZ_CROSS_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
