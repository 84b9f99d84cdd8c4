find_package(Threads REQUIRED)
find_package(PkgConfig)

# cJSON
find_path(CJSON_INCLUDE_DIR cjson/cJSON.h REQUIRED)
find_library(CJSON_LIBRARY cjson REQUIRED)
add_library(pelorix::cjson INTERFACE IMPORTED)
target_include_directories(pelorix::cjson INTERFACE ${CJSON_INCLUDE_DIR})
target_link_libraries(pelorix::cjson INTERFACE ${CJSON_LIBRARY})

# wireless-tools
find_path(IW_INCLUDE_DIR iwlib.h REQUIRED)
find_library(IW_LIBRARY iw REQUIRED)
add_library(pelorix::iw INTERFACE IMPORTED)
target_include_directories(pelorix::iw INTERFACE ${IW_INCLUDE_DIR})
target_link_libraries(pelorix::iw INTERFACE ${IW_LIBRARY} m)

# libubox/libubus: the system ones when asked for or found, else our stand-in.
set(PELORIX_UBUS_STANDIN ON)
if(NOT PELORIX_SYSTEM_UBUS STREQUAL "OFF")
  find_path(UBUS_INCLUDE_DIR libubus.h)
  find_library(UBUS_LIBRARY ubus)
  find_library(UBOX_LIBRARY ubox)
  if(UBUS_INCLUDE_DIR AND UBUS_LIBRARY AND UBOX_LIBRARY)
    set(PELORIX_UBUS_STANDIN OFF)
    add_library(pelorix::ubus INTERFACE IMPORTED)
    target_include_directories(pelorix::ubus INTERFACE ${UBUS_INCLUDE_DIR})
    target_link_libraries(pelorix::ubus INTERFACE ${UBUS_LIBRARY} ${UBOX_LIBRARY})
    # The system libubus keeps process-wide message buffers (not thread-safe).
    target_compile_definitions(pelorix::ubus INTERFACE PELORIX_UBUS_SYSTEM=1)
    # Its broker and CLI, where the prefix has them: the sandbox runs them.
    get_filename_component(ubus_lib_dir ${UBUS_LIBRARY} DIRECTORY)
    set(ubus_prefixes ${ubus_lib_dir}/.. ${ubus_lib_dir}/../..)
    find_program(PELORIX_SYSTEM_UBUSD ubusd HINTS ${ubus_prefixes} PATH_SUFFIXES sbin bin NO_DEFAULT_PATH)
    find_program(PELORIX_SYSTEM_UBUS_CLI ubus HINTS ${ubus_prefixes} PATH_SUFFIXES bin NO_DEFAULT_PATH)
  elseif(PELORIX_SYSTEM_UBUS STREQUAL "ON")
    message(FATAL_ERROR "PELORIX_SYSTEM_UBUS=ON but libubus/libubox were not found")
  endif()
endif()
message(STATUS "ubus: ${PELORIX_UBUS_STANDIN} (ON = built-in stand-in)")
# The broker the tests run: the system's ubusd where it is built beside its
# libubus, else ours.
if(PELORIX_SYSTEM_UBUSD)
  set(PELORIX_BROKER ${PELORIX_SYSTEM_UBUSD})
  get_filename_component(PELORIX_BROKER_NAME ${PELORIX_SYSTEM_UBUSD} NAME)
else()
  set(PELORIX_SYSTEM_UBUSD "")
  set(PELORIX_BROKER $<TARGET_FILE:pelorix-ubusd>)
  set(PELORIX_BROKER_NAME pelorix-ubusd)
endif()
if(NOT PELORIX_SYSTEM_UBUS_CLI)
  set(PELORIX_SYSTEM_UBUS_CLI "")
endif()
