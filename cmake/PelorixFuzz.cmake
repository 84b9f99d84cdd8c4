# libFuzzer targets (clang, -DPELORIX_FUZZ=ON). The library and the ubus
# stand-in are compiled once more with coverage and sanitizer
# instrumentation, so the fuzzer sees every branch they take.
include_guard(GLOBAL)

# A cache entry, so every folder that includes this file sees it.
set(PELORIX_FUZZ_SANITIZE address,undefined CACHE INTERNAL "Sanitizers of the fuzz targets")

# The library's own sources.
add_library(pelorix_fuzz_lib STATIC ${PELORIX_SOURCES})
target_include_directories(pelorix_fuzz_lib PUBLIC ${CMAKE_SOURCE_DIR}/include ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(pelorix_fuzz_lib PUBLIC pelorix::cjson pelorix::iw Threads::Threads)

# blob, blobmsg and the loop; a target adds pelorix_fuzz_client for the real
# client or brings its own bus.
set(ubus_dir ${CMAKE_SOURCE_DIR}/compat/ubus)
add_library(pelorix_fuzz_ubus STATIC ${ubus_dir}/blob.cpp ${ubus_dir}/blobmsg.cpp ${ubus_dir}/uloop.cpp
  ${CMAKE_SOURCE_DIR}/base/thread_spares.cpp)
target_include_directories(pelorix_fuzz_ubus PUBLIC ${ubus_dir}/include ${CMAKE_SOURCE_DIR}/base)
target_link_libraries(pelorix_fuzz_ubus PUBLIC Threads::Threads)
target_compile_definitions(pelorix_fuzz_ubus PUBLIC
  PELORIX_UBUS_DEFAULT_SOCKET="${PELORIX_UBUS_DEFAULT_SOCKET}")
add_library(pelorix_fuzz_client STATIC
  ${ubus_dir}/libubus.cpp ${ubus_dir}/ubus_io.cpp ${ubus_dir}/ubus_object.cpp
  ${ubus_dir}/context_pool.cpp)
target_link_libraries(pelorix_fuzz_client PUBLIC pelorix_fuzz_ubus)
target_link_libraries(pelorix_fuzz_lib PUBLIC pelorix_fuzz_ubus)

foreach(lib pelorix_fuzz_lib pelorix_fuzz_ubus pelorix_fuzz_client)
  target_compile_options(${lib} PRIVATE -fsanitize=fuzzer-no-link,${PELORIX_FUZZ_SANITIZE}
    -fno-sanitize-recover=all -fno-omit-frame-pointer)
endforeach()

# pelorix_fuzz_target(name SOURCES ... [LIBS ...])
function(pelorix_fuzz_target name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,${PELORIX_FUZZ_SANITIZE}
    -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,${PELORIX_FUZZ_SANITIZE})
endfunction()
