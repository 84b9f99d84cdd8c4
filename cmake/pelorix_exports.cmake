# cmake -DHEADER=pelorix.h -DOUT=pelorix.map -P pelorix_exports.cmake
# Every declaration the header exports starts its line with PELORIX_API
# (or "extern PELORIX_API"); the name is the last word before "(", "[" or ";".
file(STRINGS ${HEADER} lines REGEX "^(extern +)?PELORIX_API ")
set(names "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "[([;].*" "" head "${line}")
  string(STRIP "${head}" head)
  if(NOT head MATCHES "([A-Za-z_][A-Za-z_0-9]*)$")
    message(FATAL_ERROR "${HEADER}: no name in '${line}'")
  endif()
  list(APPEND names ${CMAKE_MATCH_1})
endforeach()
list(REMOVE_DUPLICATES names)
list(LENGTH names count)
if(count EQUAL 0)
  message(FATAL_ERROR "${HEADER}: no PELORIX_API declarations")
endif()
list(SORT names)
list(JOIN names ";\n    " body)
# Written only when it changes, so the library relinks only then.
file(CONFIGURE OUTPUT ${OUT} CONTENT "/* Made from pelorix.h at build time. */\n{\n  global:\n    ${body};\n  local: *;\n};\n" @ONLY)
