# Cross build for the router's 32-bit ARM (hard-float). By default Debian's
# toolchain and multiarch -dev packages, with tests run under qemu-user. A
# firmware SDK's toolchain is named with PELORIX_CROSS_PREFIX and its target
# staging dir with PELORIX_STAGING_DIR: the compiler keeps its own C library,
# and the libraries, headers and .pc files are taken from the staging dir
# alone. CMAKE_SYSROOT names a complete sysroot instead.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(PELORIX_CROSS_PREFIX arm-linux-gnueabihf- CACHE STRING "Prefix of the cross compiler's programs")
set(PELORIX_STAGING_DIR "" CACHE PATH "A firmware SDK's target staging dir (staging_dir/target-*)")
set(CMAKE_C_COMPILER ${PELORIX_CROSS_PREFIX}gcc)
set(CMAKE_CXX_COMPILER ${PELORIX_CROSS_PREFIX}g++)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES PELORIX_CROSS_PREFIX PELORIX_STAGING_DIR)

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
if(PELORIX_STAGING_DIR)
  set(CMAKE_FIND_ROOT_PATH ${PELORIX_STAGING_DIR})
  set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
  set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
  set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
  # The staging dir's libraries need each other at link time.
  set(CMAKE_SHARED_LINKER_FLAGS_INIT "-Wl,-rpath-link,${PELORIX_STAGING_DIR}/usr/lib")
  set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,-rpath-link,${PELORIX_STAGING_DIR}/usr/lib")
  # pkg-config as the SDK runs it: the staging dir's .pc files only.
  set(ENV{PKG_CONFIG_LIBDIR} "${PELORIX_STAGING_DIR}/usr/lib/pkgconfig:${PELORIX_STAGING_DIR}/usr/share/pkgconfig")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "${PELORIX_STAGING_DIR}")
  unset(ENV{PKG_CONFIG_PATH})
elseif(CMAKE_SYSROOT)
  set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
  set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
  set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
else()
  # Multiarch: target libraries live in /usr/lib/arm-linux-gnueabihf,
  # headers are shared with the build machine; pkg-config is the armhf
  # wrapper scripts/setup --armhf installs.
  set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)
  set(CMAKE_PREFIX_PATH /usr/lib/arm-linux-gnueabihf/cmake)
  set(PKG_CONFIG_EXECUTABLE arm-linux-gnueabihf-pkg-config CACHE FILEPATH "")
endif()

find_program(PELORIX_QEMU_ARM qemu-arm)
if(PELORIX_QEMU_ARM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PELORIX_QEMU_ARM})
endif()
