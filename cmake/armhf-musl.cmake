# Cross build for the router's 32-bit ARM (hard-float) on musl, as OpenWrt-
# style firmware has it: zig's clang, libc++ and musl for arm-linux-
# musleabihf, with cJSON, libiw and GoogleTest built for the target in a
# staging folder. scripts/musl-toolchain makes PELORIX_MUSL_TOOLCHAIN; the
# tests run under qemu-user on Debian's musl loader (musl:armhf).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

# By default the folder scripts/test --arch armhf-musl makes.
get_filename_component(default_toolchain ${CMAKE_CURRENT_LIST_DIR}/../build-armhf-musl/toolchain ABSOLUTE)
set(PELORIX_MUSL_TOOLCHAIN ${default_toolchain} CACHE PATH "Folder made by scripts/musl-toolchain")
if(NOT EXISTS ${PELORIX_MUSL_TOOLCHAIN}/bin/arm-linux-musleabihf-c++)
  message(FATAL_ERROR "no toolchain in ${PELORIX_MUSL_TOOLCHAIN}: scripts/musl-toolchain DIR first")
endif()
# try_compile projects see the cache variable only when passed on.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES PELORIX_MUSL_TOOLCHAIN)

set(triple arm-linux-musleabihf)
set(CMAKE_C_COMPILER ${PELORIX_MUSL_TOOLCHAIN}/bin/${triple}-cc)
set(CMAKE_CXX_COMPILER ${PELORIX_MUSL_TOOLCHAIN}/bin/${triple}-c++)
# zig's libc.so stub gives stdin, stdout and stderr one address, so a copy
# relocation would make them one stream: reach the C library's data through
# the GOT instead, resolved by name against the real libc at run time.
set(CMAKE_C_FLAGS_INIT -fno-direct-access-external-data)
set(CMAKE_CXX_FLAGS_INIT -fno-direct-access-external-data)
# Every link ends on the target's real C library (see scripts/musl-
# toolchain): last, so that a library that stands in for some of its
# functions (the fake kernel) comes first in a program's search order.
set(CMAKE_C_STANDARD_LIBRARIES_INIT ${PELORIX_MUSL_TOOLCHAIN}/libc/libc.so)
set(CMAKE_CXX_STANDARD_LIBRARIES_INIT ${PELORIX_MUSL_TOOLCHAIN}/libc/libc.so)
# zig's ar and ranlib are LLVM's, which read LTO objects too.
foreach(lang C CXX)
  set(CMAKE_${lang}_COMPILER_AR ${PELORIX_MUSL_TOOLCHAIN}/bin/${triple}-ar CACHE FILEPATH "")
  set(CMAKE_${lang}_COMPILER_RANLIB ${PELORIX_MUSL_TOOLCHAIN}/bin/${triple}-ranlib CACHE FILEPATH "")
endforeach()
set(CMAKE_AR ${PELORIX_MUSL_TOOLCHAIN}/bin/${triple}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${PELORIX_MUSL_TOOLCHAIN}/bin/${triple}-ranlib CACHE FILEPATH "")
# zig has no binutils of its own: the ELF tools are the GNU ones for ARM.
foreach(tool readelf nm objcopy objdump strip)
  string(TOUPPER ${tool} var)
  find_program(CMAKE_${var} arm-linux-gnueabihf-${tool} REQUIRED)
endforeach()

set(PELORIX_STAGING ${PELORIX_MUSL_TOOLCHAIN}/staging)
# Roots given on the command line (scripts/system-ubus's prefix) stay.
list(APPEND CMAKE_FIND_ROOT_PATH ${PELORIX_STAGING})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Packages from the staging folder first, then from prefixes given outright
# (an installed tree the consumer test builds against).
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# zig refuses __DATE__ (its cache would keep one day's); the build date is
# then taken from SOURCE_DATE_EPOCH, which names the day of the build.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  string(TIMESTAMP now "%s" UTC)
  set(ENV{SOURCE_DATE_EPOCH} ${now})
endif()

find_program(PELORIX_QEMU_ARM qemu-arm)
if(PELORIX_QEMU_ARM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PELORIX_QEMU_ARM})
endif()
