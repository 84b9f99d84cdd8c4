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

# What the system libubus headers hold, which differ between releases: the
# context's fields the library sets up and its size, recorded in the build.
function(pelorix_ubus_headers)
  include(CheckStructHasMember)
  include(CheckTypeSize)
  set(CMAKE_REQUIRED_INCLUDES ${UBUS_INCLUDE_DIR})
  set(CMAKE_REQUIRED_QUIET ON)
  check_struct_has_member("struct ubus_context" auto_subscribers libubus.h
    PELORIX_UBUS_AUTO_SUBSCRIBERS LANGUAGE C)
  set(CMAKE_EXTRA_INCLUDE_FILES libubus.h)
  check_type_size("struct ubus_context" PELORIX_UBUS_CONTEXT_SIZE LANGUAGE C)
  if(NOT PELORIX_UBUS_CONTEXT_SIZE)
    message(FATAL_ERROR "libubus.h in ${UBUS_INCLUDE_DIR} does not define struct ubus_context")
  endif()
  if(PELORIX_UBUS_AUTO_SUBSCRIBERS)
    target_compile_definitions(pelorix::ubus INTERFACE PELORIX_UBUS_AUTO_SUBSCRIBERS=1)
  endif()
  target_compile_definitions(pelorix::ubus INTERFACE
    PELORIX_UBUS_CONTEXT_SIZE=${PELORIX_UBUS_CONTEXT_SIZE})
  set(headers "struct ubus_context ${PELORIX_UBUS_CONTEXT_SIZE} B")
  if(PELORIX_UBUS_AUTO_SUBSCRIBERS)
    string(APPEND headers ", auto_subscribers")
  endif()
  set(PELORIX_UBUS_HEADERS "${headers}" PARENT_SCOPE)
endfunction()

# libubox/libubus: the built-in client unless the system ones are asked for.
# Never switched by what happens to be installed: the firmware's build must
# not change with its SDK's contents.
# An old cache's AUTO would read as true: it becomes the default.
string(TOUPPER "${PELORIX_SYSTEM_UBUS}" ubus_choice)
if(ubus_choice STREQUAL "AUTO")
  message(WARNING "PELORIX_SYSTEM_UBUS=AUTO is gone: the built-in client (OFF) unless ON is asked for")
  set(PELORIX_SYSTEM_UBUS OFF CACHE BOOL "Link the system libubox/libubus instead of the built-in client" FORCE)
elseif(NOT ubus_choice MATCHES "^(ON|OFF|TRUE|FALSE|YES|NO|1|0)$")
  message(FATAL_ERROR "PELORIX_SYSTEM_UBUS is ON or OFF, not '${PELORIX_SYSTEM_UBUS}'")
endif()
set(PELORIX_UBUS_STANDIN ON)
if(PELORIX_SYSTEM_UBUS)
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
    pelorix_ubus_headers()
    # Its broker and CLI, where the prefix has them: the sandbox runs them.
    get_filename_component(ubus_lib_dir ${UBUS_LIBRARY} DIRECTORY)
    set(ubus_prefixes ${ubus_lib_dir}/.. ${ubus_lib_dir}/../..)
    find_program(PELORIX_SYSTEM_UBUSD ubusd HINTS ${ubus_prefixes} PATH_SUFFIXES sbin bin NO_DEFAULT_PATH)
    find_program(PELORIX_SYSTEM_UBUS_CLI ubus HINTS ${ubus_prefixes} PATH_SUFFIXES bin NO_DEFAULT_PATH)
  else()
    message(FATAL_ERROR "PELORIX_SYSTEM_UBUS=ON but libubus/libubox were not found")
  endif()
else()
  # A folder once configured ON keeps no broker of that build.
  unset(PELORIX_SYSTEM_UBUSD CACHE)
  unset(PELORIX_SYSTEM_UBUS_CLI CACHE)
endif()
# The broker's socket when the caller names none: the linked client's own
# default, named here once for the library's code, pelorixctl, the doctor,
# the sandbox and the tests. libubus carries it as a string (19.07's was
# /var/run/ubus.sock, later ones /var/run/ubus/ubus.sock).
set(PELORIX_UBUS_DEFAULT_SOCKET /var/run/ubus/ubus.sock)
if(NOT PELORIX_UBUS_STANDIN)
  file(STRINGS ${UBUS_LIBRARY} ubus_socket_strings REGEX "^/.*/ubus[.]sock$" LIMIT_COUNT 1)
  if(ubus_socket_strings)
    set(PELORIX_UBUS_DEFAULT_SOCKET ${ubus_socket_strings})
  else()
    message(WARNING "no default socket found in ${UBUS_LIBRARY}: ${PELORIX_UBUS_DEFAULT_SOCKET} assumed")
  endif()
  target_compile_definitions(pelorix::ubus INTERFACE
    PELORIX_UBUS_DEFAULT_SOCKET="${PELORIX_UBUS_DEFAULT_SOCKET}")
endif()
# What this build links, in words.
message(STATUS "cJSON: ${CJSON_LIBRARY}")
message(STATUS "wireless-tools: ${IW_LIBRARY}")
message(STATUS "ubus default socket: ${PELORIX_UBUS_DEFAULT_SOCKET}")
if(PELORIX_UBUS_STANDIN)
  message(STATUS "ubus: the built-in stand-in of compat/ubus, linked in with hidden symbols")
else()
  message(STATUS "ubus: the system libubus ${UBUS_LIBRARY} and libubox ${UBOX_LIBRARY}, headers ${UBUS_INCLUDE_DIR} (${PELORIX_UBUS_HEADERS})")
endif()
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
