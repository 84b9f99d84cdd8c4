# What an integrator installs, in two components: Runtime, what the router
# needs (the library and pelorixctl), and Development, what other packages
# build against (the two headers, pelorix.pc and the CMake package config).
# `cmake --install DIR --component Runtime` installs just the first. The
# simulated router, the tests and the benchmarks stay in the build folder.
include(CMakePackageConfigHelpers)
include(PelorixPkgConfig)

set(PELORIX_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/pelorix)

target_include_directories(pelorix INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
install(TARGETS pelorix EXPORT pelorix-targets LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime)
install(TARGETS pelorixctl RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)
install(FILES ${PROJECT_SOURCE_DIR}/include/pelorix.h ${PROJECT_BINARY_DIR}/include/pelorix_version.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT Development)

install(EXPORT pelorix-targets NAMESPACE pelorix:: FILE pelorixTargets.cmake
  DESTINATION ${PELORIX_CMAKE_DIR} COMPONENT Development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/pelorixConfig.cmake.in
  ${PROJECT_BINARY_DIR}/pelorixConfig.cmake INSTALL_DESTINATION ${PELORIX_CMAKE_DIR})
# A config of the other word size is skipped: an armhf staging dir never
# satisfies a native consumer.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/pelorixConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/pelorixConfig.cmake ${PROJECT_BINARY_DIR}/pelorixConfigVersion.cmake
  DESTINATION ${PELORIX_CMAKE_DIR} COMPONENT Development)
