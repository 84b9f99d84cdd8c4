# The router's flash: what keeps the library and the tool small.
#
# Every build: each function and object in its own section, and the links
# drop what nothing reaches. libpelorix.so carries its own terminate
# handler (src/common/cxx_runtime.cpp), so the runtime's verbose default and
# its demangler stay out. PELORIX_LTO adds link-time optimisation to the
# library (on by default for MinSizeRel, the firmware build).

add_compile_options(-ffunction-sections -fdata-sections)

set(lto_default OFF)
if(CMAKE_BUILD_TYPE STREQUAL "MinSizeRel" AND NOT PELORIX_SANITIZE)
  set(lto_default ON)
endif()
option(PELORIX_LTO "Link-time optimisation of libpelorix.so" ${lto_default})
if(PELORIX_LTO)
  include(CheckIPOSupported)
  check_ipo_supported(RESULT PELORIX_LTO_SUPPORTED OUTPUT lto_output LANGUAGES CXX)
  if(NOT PELORIX_LTO_SUPPORTED)
    message(FATAL_ERROR "PELORIX_LTO: the toolchain cannot: ${lto_output}")
  endif()
endif()

# pelorix_small(target...): the size measures for shipped binaries.
function(pelorix_small)
  foreach(target IN LISTS ARGN)
    target_link_options(${target} PRIVATE -Wl,--gc-sections)
    if(PELORIX_LTO)
      set_property(TARGET ${target} PROPERTY INTERPROCEDURAL_OPTIMIZATION ON)
    endif()
  endforeach()
endfunction()

# pelorix_own_terminate(target): the quiet terminate handler (and, with
# libstdc++, the release of its exception pool on unload), for a library
# or program that links the C++ runtime in (libstdc++ or libc++abi).
function(pelorix_own_terminate target)
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src/common/cxx_runtime.cpp)
endfunction()
