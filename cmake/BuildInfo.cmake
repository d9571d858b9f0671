# The build's branch and commit for the editor's information menu, read once when CMake configures
# (no network); a tree without git gets "unknown" and forty zeros.
find_package(Git QUIET)
set(HB_BUILD_BRANCH "unknown")
set(HB_BUILD_HASH "0000000000000000000000000000000000000000")
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --abbrev-ref HEAD WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    OUTPUT_VARIABLE branch OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE branch_result ERROR_QUIET)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse HEAD WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    OUTPUT_VARIABLE hash OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE hash_result ERROR_QUIET)
  if(branch_result EQUAL 0 AND NOT branch STREQUAL "")
    set(HB_BUILD_BRANCH "${branch}")
  endif()
  if(hash_result EQUAL 0 AND hash MATCHES "^[0-9a-f]+$")
    set(HB_BUILD_HASH "${hash}")
  endif()
endif()
string(SUBSTRING "${HB_BUILD_HASH}" 0 10 HB_BUILD_HASH_SHORT)
configure_file(${CMAKE_SOURCE_DIR}/cmake/HB_BuildInfo.h.in ${CMAKE_BINARY_DIR}/generated/HB_BuildInfo.h @ONLY)
