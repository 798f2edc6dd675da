# Shared compile settings and helper functions of the tree.

set(KW_WARNINGS -Wall -Wextra)
if(KW_WERROR)
  list(APPEND KW_WARNINGS -Werror)
  # Optimizing with the sanitizers, g++ reports warnings of its flow analysis on the code they
  # instrument that hold no fault (such as `std::string s; s = ".";` said to copy 2^63 bytes);
  # its manual advises against -Werror with the sanitizers. These stay warnings there.
  if(KW_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    list(APPEND KW_WARNINGS -Wno-error=restrict -Wno-error=stringop-overflow
      -Wno-error=stringop-overread -Wno-error=array-bounds -Wno-error=maybe-uninitialized)
  endif()
endif()
add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:${KW_WARNINGS}>")

if(KW_SANITIZE)
  set(KW_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${KW_SANITIZER_FLAGS})
  add_link_options(${KW_SANITIZER_FLAGS})
endif()

# The test command's builds keep line tables only (all a sanitizer report or a stack trace
# needs) and may link with a faster linker: full debug information costs a third of the
# compile time and most of the link time.
option(KW_LINE_DEBUG_INFO "Debug information of line tables only" OFF)
set(KW_LINKER "" CACHE STRING "Linker named to -fuse-ld (empty: the compiler's own)")
if(KW_LINE_DEBUG_INFO)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_compile_options(-gline-tables-only)
  else()
    add_compile_options(-g1)
  endif()
endif()
if(KW_LINKER)
  add_link_options(-fuse-ld=${KW_LINKER})
endif()

# The test command's optimized build precompiles the standard headers that most library files
# include (cmake/pch/LibraryPch.h) once and reuses them in every library: parsing them is about a
# third of what a library file costs to compile there. The clang build of the test command goes
# without, so that every file is still compiled with only the headers it includes itself.
option(KW_LIBRARY_PCH "Share one precompiled header of standard headers among the libraries" OFF)
if(KW_LIBRARY_PCH)
  add_library(kw_library_pch STATIC ${CMAKE_CURRENT_LIST_DIR}/pch/LibraryPchHost.cpp)
  target_precompile_headers(kw_library_pch PRIVATE ${CMAKE_CURRENT_LIST_DIR}/pch/LibraryPch.h)
  set_target_properties(kw_library_pch PROPERTIES
    CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
endif()

# kw_use_library_pch(<target>): the target's C++ files reuse the libraries' precompiled header
# where the build has one.
function(kw_use_library_pch name)
  if(TARGET kw_library_pch)
    target_precompile_headers(${name} REUSE_FROM kw_library_pch)
  endif()
endfunction()

# kw_add_layer(<name> SOURCES ... DEPS ... [OWN_HEADERS])
# One internal static library per layer. A layer without sources yet is an INTERFACE
# target so that the layers above can already name it. OWN_HEADERS: the layer compiles with
# definitions of an outside library that the standard headers read (such as _REENTRANT), so it
# cannot reuse the libraries' precompiled header.
function(kw_add_layer name)
  cmake_parse_arguments(ARG "OWN_HEADERS" "" "SOURCES;DEPS;PUBLIC_LIBS" ${ARGN})
  if(ARG_SOURCES)
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} ${ARG_PUBLIC_LIBS})
    set_target_properties(${name} PROPERTIES
      CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    if(NOT ARG_OWN_HEADERS)
      kw_use_library_pch(${name})
    endif()
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS} ${ARG_PUBLIC_LIBS})
  endif()
endfunction()

# kw_shared_library(<name> SOURCES ... LIBS ... [VERSION_SCRIPT <file>] [FRAMEWORK])
# A deliverable shared library: hidden visibility, -Bsymbolic and a version script that lists
# exactly its exports.
# FRAMEWORK: a data-bridge library. LIBS (its own start-up list) and the six framework layers
# are linked whole and ahead of SOURCES (its load and unload functions): every export and every
# framework unit is kept, and the loader runs the static initialisers of those units before the
# start-up list, which touches their state. Each such library carries its own copy of the
# framework. The version script defaults to the six exports of the bridge, and the project
# version is passed to the sources for the library's version record.
set(KW_BRIDGE_EXPORTS_MAP ${CMAKE_CURRENT_LIST_DIR}/LibraryExports.map)
function(kw_shared_library name)
  cmake_parse_arguments(ARG "FRAMEWORK" "VERSION_SCRIPT" "SOURCES;LIBS" ${ARGN})
  set(libs ${ARG_LIBS})
  if(ARG_FRAMEWORK)
    list(APPEND libs kw_bridge kw_projectdata kw_tables kw_dbengine kw_foundation kw_platform)
    if(NOT ARG_VERSION_SCRIPT)
      set(ARG_VERSION_SCRIPT ${KW_BRIDGE_EXPORTS_MAP})
    endif()
  endif()
  add_library(${name} SHARED ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${libs})
  set_target_properties(${name} PROPERTIES
    CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_link_options(${name} PRIVATE -Wl,-Bsymbolic -Wl,--no-undefined
    -Wl,--version-script=${ARG_VERSION_SCRIPT})
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${ARG_VERSION_SCRIPT})
  if(ARG_FRAMEWORK)
    set(whole)
    foreach(lib IN LISTS libs)
      list(APPEND whole $<TARGET_FILE:${lib}>)
    endforeach()
    target_link_options(${name} PRIVATE "LINKER:--whole-archive" ${whole} "LINKER:--no-whole-archive")
    target_compile_definitions(${name} PRIVATE
      KW_VERSION_MAJOR=${PROJECT_VERSION_MAJOR} KW_VERSION_MINOR=${PROJECT_VERSION_MINOR}
      KW_VERSION_PATCH=${PROJECT_VERSION_PATCH} KW_VERSION_TWEAK=${PROJECT_VERSION_TWEAK})
  endif()
  # clang leaves the sanitizer runtime out of shared libraries (the host program brings it),
  # so their references stay open at link time there.
  if(KW_SANITIZE AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_link_options(${name} PRIVATE "LINKER:-z,undefs")
  endif()
endfunction()

# kw_add_test(<name> SOURCES ... LIBS ... [LABELS ...] [TIMEOUT <seconds>])
# A GoogleTest binary; every test case is registered with CTest under the given labels
# (default: unit), with its own time limit where given (else the one ctest is called with).
function(kw_add_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} kw_test_support GTest::gmock GTest::gtest_main)
  # The files of a test executable compile as one unit (see KW_TEST_UNITY): the project's
  # headers and the test framework's templates are then compiled once per executable, not
  # once per file.
  if(KW_TEST_UNITY)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
  endif()
  if(TARGET kw_test_pch)
    target_precompile_headers(${name} REUSE_FROM kw_test_pch)
    # C files (checks that a header compiles as C) keep their own headers.
    foreach(source IN LISTS ARG_SOURCES)
      if(source MATCHES "\\.c$")
        set_source_files_properties(${source} PROPERTIES SKIP_PRECOMPILE_HEADERS ON
          SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endif()
  set(properties LABELS "${ARG_LABELS}")
  if(ARG_TIMEOUT)
    list(APPEND properties TIMEOUT ${ARG_TIMEOUT})
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ${properties})
endfunction()
