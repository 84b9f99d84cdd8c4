# Cross build for the router's 32-bit ARM (hard-float). By default Debian's
# toolchain and multiarch -dev packages, with tests run under qemu-user; an
# SDK toolchain is named with PELORIX_CROSS_PREFIX and CMAKE_SYSROOT.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(PELORIX_CROSS_PREFIX arm-linux-gnueabihf- CACHE STRING "Prefix of the cross compiler's programs")
set(CMAKE_C_COMPILER ${PELORIX_CROSS_PREFIX}gcc)
set(CMAKE_CXX_COMPILER ${PELORIX_CROSS_PREFIX}g++)

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
if(NOT CMAKE_SYSROOT)
  # Multiarch: target libraries live in /usr/lib/arm-linux-gnueabihf,
  # headers are shared with the build machine.
  set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)
  set(CMAKE_PREFIX_PATH /usr/lib/arm-linux-gnueabihf/cmake)
  set(PKG_CONFIG_EXECUTABLE arm-linux-gnueabihf-pkg-config CACHE FILEPATH "")
else()
  set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
  set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
  set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
endif()

find_program(PELORIX_QEMU_ARM qemu-arm)
if(PELORIX_QEMU_ARM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PELORIX_QEMU_ARM})
endif()
