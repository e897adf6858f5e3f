# 64-bit ARM Debian 12 (arm64): see debian-cross.cmake.
# SPDX-License-Identifier: MIT
set(RIZUZEZ_CROSS_ARCH arm64)
set(RIZUZEZ_CROSS_TRIPLE aarch64-linux-gnu)
set(RIZUZEZ_CROSS_PROCESSOR aarch64)
set(RIZUZEZ_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
