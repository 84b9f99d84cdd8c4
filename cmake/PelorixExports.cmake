# The library exports exactly what include/pelorix.h marks PELORIX_API, on
# every toolchain: a version script made from the header at build time, so
# no list is kept by hand. It also keeps the statically linked C++ runtime
# and compiler builtins inside (some linkers refuse --exclude-libs).

set(PELORIX_EXPORT_MAP ${PROJECT_BINARY_DIR}/pelorix.map)
add_custom_command(OUTPUT ${PELORIX_EXPORT_MAP}
  COMMAND ${CMAKE_COMMAND} -DHEADER=${PROJECT_SOURCE_DIR}/include/pelorix.h
          -DOUT=${PELORIX_EXPORT_MAP} -P ${CMAKE_CURRENT_LIST_DIR}/pelorix_exports.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/include/pelorix.h ${CMAKE_CURRENT_LIST_DIR}/pelorix_exports.cmake
  COMMENT "Export list from pelorix.h"
  VERBATIM)
add_custom_target(pelorix_export_map DEPENDS ${PELORIX_EXPORT_MAP})

# pelorix_export_header(target): link TARGET with the header's export list.
function(pelorix_export_header target)
  add_dependencies(${target} pelorix_export_map)
  target_link_options(${target} PRIVATE -Wl,--version-script=${PELORIX_EXPORT_MAP})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${PELORIX_EXPORT_MAP})
  # zig's compiler-rt is one object in an archive. When only the code LTO
  # emits needs it (memcpy, __aeabi_read_tp, __stack_chk_guard: so in the
  # system-libubus build, which has no compat archive that needs it
  # earlier), lld takes it in after applying the version script and exports
  # all of it (memcpy, sqrt, sin...). A name only compiler-rt has, asked for
  # up front, takes it in before.
  if(PELORIX_LTO AND DEFINED PELORIX_MUSL_TOOLCHAIN)
    target_link_options(${target} PRIVATE -Wl,-u,__aeabi_uldivmod)
  endif()
endfunction()

# Other shared objects keep a static C++ runtime to themselves with
# --exclude-libs where the linker has it (zig's refuses it).
include(CheckLinkerFlag)
check_linker_flag(CXX -Wl,--exclude-libs,ALL PELORIX_HAVE_EXCLUDE_LIBS)
set(PELORIX_EXCLUDE_LIBS "")
if(PELORIX_HAVE_EXCLUDE_LIBS)
  set(PELORIX_EXCLUDE_LIBS -Wl,--exclude-libs,ALL)
endif()
