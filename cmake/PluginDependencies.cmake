# Third-party libraries as the plug-ins link them. A host loads every shared library a plug-in file
# needs before it can call the entry, and scanners do that for each plug-in they list, so a plug-in
# - takes the static archive of each C library that Debian ships fit for a shared object (built
#   position-independent, reading no data of another shared library: FFTW, SQLite, utf8proc, zlib),
# - opens the editor's window, font and image libraries, the archive library and Boost's file
#   libraries when it first calls them (Platform/loader/LazyLibraries.h), and
# - keeps the rest shared: the C and C++ runtimes and {fmt}.
# Programs (q3host, the tests, the benchmarks) link the shared libraries.
#
# A target chooses the plug-in's way with the property Q3_STATIC_DEPS; the libraries' link interface
# is evaluated for the target being linked, so the folders' libraries need no second copy.

enable_language(ASM)
set(Q3_ARCHIVE_DIRS ${CMAKE_C_IMPLICIT_LINK_DIRECTORIES} /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE})
set_property(GLOBAL PROPERTY Q3_LAZY_LIBRARIES)

# q3_dependency(NAME SHARED <targets or libraries> [STATIC <names of the static link line>]
#               [LAZY <shared library files>]) makes the interface target q3dep::NAME. A static name
# without a fit archive stays shared; LAZY libraries are left out of a plug-in's link line.
function(q3_dependency name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SHARED;STATIC;LAZY")
  set(archives)
  foreach(lib IN LISTS arg_STATIC)
    unset(archive)
    if(NOT lib MATCHES "^(m|c|dl|pthread|rt|stdc\\+\\+|gcc_s)$")
      find_file(archive lib${lib}.a PATHS ${Q3_ARCHIVE_DIRS} NO_DEFAULT_PATH NO_CACHE)
    endif()
    if(archive)
      list(APPEND archives ${archive})
    else()
      list(APPEND archives ${lib})
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY Q3_LAZY_LIBRARIES ${arg_LAZY})
  set(static_on "$<BOOL:$<TARGET_PROPERTY:Q3_STATIC_DEPS>>")
  list(TRANSFORM arg_SHARED PREPEND "$<$<NOT:${static_on}>:")
  list(TRANSFORM arg_SHARED APPEND ">")
  add_library(q3dep_${name} INTERFACE)
  target_link_libraries(q3dep_${name} INTERFACE ${arg_SHARED})
  if(archives)
    list(TRANSFORM archives PREPEND "$<${static_on}:")
    list(TRANSFORM archives APPEND ">")
    # in the order pkg-config gives: each archive before those it calls
    target_link_libraries(q3dep_${name} INTERFACE ${archives})
  endif()
  add_library(q3dep::${name} ALIAS q3dep_${name})
endfunction()

# q3_lazy_entries(TARGET LIBRARIES <shared library files> ARCHIVES <library targets>): the
# generated entries through which TARGET calls the functions of LIBRARIES that ARCHIVES call, and
# opens LIBRARIES on the first such call; TARGET also needs Platform/loader/LazyLibraries.cpp.
function(q3_lazy_entries target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "LIBRARIES;ARCHIVES")
  set(archives)
  foreach(lib IN LISTS arg_ARCHIVES)
    list(APPEND archives $<TARGET_FILE:${lib}>)
  endforeach()
  set(stubs ${CMAKE_BINARY_DIR}/generated/${target}_lazy.S)
  add_custom_command(OUTPUT ${stubs}
    COMMAND sh ${CMAKE_SOURCE_DIR}/cmake/lazy_stubs.sh ${stubs} ${arg_LIBRARIES} -- ${archives}
    DEPENDS ${arg_ARCHIVES} ${archives} ${CMAKE_SOURCE_DIR}/cmake/lazy_stubs.sh
    COMMENT "Generating the lazy entries of ${target}" VERBATIM)
  target_sources(${target} PRIVATE ${stubs})
endfunction()

# q3_plugin_dependencies(TARGET <the project's libraries it links>): a plug-in links the archives
# above and calls the lazily opened libraries through entries of its own; it keeps no library it
# does not call. Its version script alone decides what it exports (its "local: *" keeps every
# archive's symbols inside), so a name the script gives from one of the project's archives (the VST3
# block entry) is exported too: --exclude-libs would hide it whatever the script says.
function(q3_plugin_dependencies target)
  set_target_properties(${target} PROPERTIES Q3_STATIC_DEPS ON)
  target_link_options(${target} PRIVATE -Wl,--as-needed)
  get_property(lazy GLOBAL PROPERTY Q3_LAZY_LIBRARIES)
  q3_lazy_entries(${target} LIBRARIES ${lazy} ARCHIVES ${ARGN})
endfunction()
