# Cross build for the router's 32-bit ARM (hard-float) with Debian's
# toolchain and multiarch -dev packages; tests run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)

set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)

# Multiarch: target libraries live in /usr/lib/arm-linux-gnueabihf, headers
# are shared with the build machine.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_PREFIX_PATH /usr/lib/arm-linux-gnueabihf/cmake)
set(PKG_CONFIG_EXECUTABLE arm-linux-gnueabihf-pkg-config CACHE FILEPATH "")

find_program(PELORIX_QEMU_ARM qemu-arm)
if(PELORIX_QEMU_ARM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PELORIX_QEMU_ARM})
endif()
