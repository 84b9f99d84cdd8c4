# Included by each benchmark folder: Google Benchmark, the heap and stack
# probes, and the simulated daemon's control client. Timings come from the
# build machine only, so a cross build leaves PELORIX_BENCH_PROGRAMS off.
set(PELORIX_BENCH_PROGRAMS OFF)
if(CMAKE_CROSSCOMPILING)
  return()
endif()
find_package(benchmark REQUIRED)
set(PELORIX_BENCH_PROGRAMS ON)

if(NOT TARGET pelorix_testsupport)
  add_subdirectory(${CMAKE_SOURCE_DIR}/tests/support ${CMAKE_BINARY_DIR}/bench/testsupport)
endif()

# Objects, not an archive: the malloc family defined there must be linked
# into every benchmark so that it stands in for the C library's.
if(NOT TARGET pelorix_benchsupport)
  add_library(pelorix_benchsupport OBJECT
    ${CMAKE_SOURCE_DIR}/bench/support/heap.cpp
    ${CMAKE_SOURCE_DIR}/bench/support/stack.cpp
    ${CMAKE_SOURCE_DIR}/bench/support/quiet.cpp
    ${CMAKE_SOURCE_DIR}/bench/support/family.cpp)
  target_include_directories(pelorix_benchsupport PUBLIC
    ${CMAKE_SOURCE_DIR}/bench ${CMAKE_SOURCE_DIR}/include)
  target_link_libraries(pelorix_benchsupport PUBLIC benchmark::benchmark Threads::Threads)
  set_target_properties(pelorix_benchsupport PROPERTIES CXX_VISIBILITY_PRESET default)
endif()

# pelorix_benchmark(name SOURCES ... [LIBS ...])
function(pelorix_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE pelorix_benchsupport ${B_LIBS})
  # The C library functions a benchmark defines must stand in for the
  # real ones in every library of the process.
  set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET default)
  # Runs need the whole simulated router, not only what the program links.
  foreach(part pelorix-sandbox pelorix-ubusd dralod-sim pelorix-fakekernel)
    if(TARGET ${part})
      add_dependencies(${name} ${part})
    endif()
  endforeach()
endfunction()
