# pelorix.pc, from the project version and the dependencies this build
# links. cJSON is required by its own .pc where the build finds one (not
# every SDK ships it); wireless-tools and libubox/libubus have none. The
# prefix is filled in at install time, so `cmake --install --prefix` gets a
# file that points where it installed.
set(PELORIX_PC_REQUIRES_PRIVATE "")
set(PELORIX_PC_LIBS_PRIVATE "-liw -lm")
if(PKG_CONFIG_FOUND)
  pkg_check_modules(PELORIX_PC_CJSON QUIET libcjson)
endif()
if(PELORIX_PC_CJSON_FOUND)
  set(PELORIX_PC_REQUIRES_PRIVATE libcjson)
else()
  string(PREPEND PELORIX_PC_LIBS_PRIVATE "-lcjson ")
endif()
if(NOT PELORIX_UBUS_STANDIN)
  string(APPEND PELORIX_PC_LIBS_PRIVATE " -lubus -lubox")
endif()
foreach(kind LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${kind}}")
    set(PELORIX_PC_${kind} "${CMAKE_INSTALL_${kind}}")
  else()
    set(PELORIX_PC_${kind} "\${prefix}/${CMAKE_INSTALL_${kind}}")
  endif()
endforeach()
set(PELORIX_PC_PREFIX "@CMAKE_INSTALL_PREFIX@")
configure_file(${CMAKE_CURRENT_LIST_DIR}/pelorix.pc.in ${PROJECT_BINARY_DIR}/pelorix.pc.install @ONLY)

install(CODE "configure_file(\"${PROJECT_BINARY_DIR}/pelorix.pc.install\"
                             \"${PROJECT_BINARY_DIR}/pelorix.pc\" @ONLY)")
install(FILES ${PROJECT_BINARY_DIR}/pelorix.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
