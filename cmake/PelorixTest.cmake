find_package(GTest REQUIRED)

# Tests that run behind qemu-user know it: some kernel behaviour (a child
# without an exit signal, a fork child's threads) is not emulated.
function(pelorix_mark_emulated name)
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    target_compile_definitions(${name} PRIVATE PELORIX_TEST_EMULATED)
  endif()
endfunction()

# tests/<name>/ holds the tests of one component, tests/support what several
# folders share. A test is named after its folder and how it runs:
# <name>_unit runs directly, <name>_sandbox inside pelorix-sandbox, and a
# further executable of the same kind adds _<what> (bridge_sandbox_silent).
# LABELS threads marks the tests whose threads share the library: the
# ThreadSanitizer build runs those (scripts/test --tsan, ctest -L threads).

# pelorix_unit_test(name SOURCES ... [LIBS ...] [LABELS ...])
# Links the library's static archive, so internal functions are reachable.
function(pelorix_unit_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  pelorix_note_library_callers(${T_SOURCES})
  target_link_libraries(${name} PRIVATE pelorix_static GTest::gtest_main GTest::gmock ${T_LIBS})
  pelorix_mark_emulated(${name})
  add_test(NAME ${name} COMMAND ${name})
  list(PREPEND T_LABELS unit)
  set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
endfunction()

# pelorix_note_library_callers(FILE...): sources of tests that run the
# library's code (the shared library, or its static archive for a unit
# test), in which pelorixctl_unit_called looks for a call of every catalog
# operation.
function(pelorix_note_library_callers)
  foreach(file ${ARGN})
    get_filename_component(path ${file} ABSOLUTE)
    set_property(GLOBAL APPEND PROPERTY PELORIX_LIBRARY_CALLERS ${path})
  endforeach()
endfunction()

# pelorix_write_library_callers(OUTPUT): the noted sources, one a line, once
# every folder has been read.
function(pelorix_write_library_callers output)
  get_property(callers GLOBAL PROPERTY PELORIX_LIBRARY_CALLERS)
  list(REMOVE_DUPLICATES callers)
  list(JOIN callers "\n" text)
  file(WRITE ${output} "${text}\n")
endfunction()

# pelorix_sandbox_test(name [INTERNAL] SOURCES ... [LIBS ...] [ARGS ...] [LABELS ...])
# Links the real libpelorix.so (INTERNAL: the static archive, for what the
# library keeps inside) and runs inside pelorix-sandbox with the broker and
# the simulated daemon; ARGS go to the sandbox launcher.
function(pelorix_sandbox_test name)
  cmake_parse_arguments(T "INTERNAL" "" "SOURCES;LIBS;ARGS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  set(library pelorix)
  if(T_INTERNAL)
    set(library pelorix_static)
  endif()
  pelorix_note_library_callers(${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${library} pelorix_testsupport
    GTest::gtest_main GTest::gmock ${T_LIBS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/include)
  pelorix_mark_emulated(${name})
  # The run needs the whole simulated router, not only what the test links.
  foreach(part pelorix-sandbox pelorix-sandbox-native pelorix-ubusd dralod-sim
               pelorix-fakekernel)
    if(TARGET ${part})
      get_target_property(imported ${part} IMPORTED)
      if(NOT imported)
        add_dependencies(${name} ${part})
      endif()
    endif()
  endforeach()
  add_test(NAME ${name}
    COMMAND $<TARGET_FILE:pelorix-sandbox> ${T_ARGS} -- $<TARGET_FILE:${name}>)
  list(PREPEND T_LABELS sandbox)
  set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
endfunction()
