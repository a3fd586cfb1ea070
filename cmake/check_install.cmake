# A test: `cmake --install BUILD --prefix DIR` puts the program and its
# manual page under DIR, and nothing else.
#   cmake -DBUILD=<build dir> -DPREFIX=<empty dir> -P cmake/check_install.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD}" --prefix "${PREFIX}"
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()
file(GLOB_RECURSE installed RELATIVE "${PREFIX}" "${PREFIX}/*")
list(SORT installed)
if(NOT installed STREQUAL "bin/tarnwick;share/man/man1/tarnwick.1")
  message(FATAL_ERROR "installed: ${installed}")
endif()
execute_process(COMMAND "${PREFIX}/bin/tarnwick" --version OUTPUT_VARIABLE version RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT version MATCHES "^tarnwick ")
  message(FATAL_ERROR "the installed program's --version: ${status} ${version}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
