# Shared compile settings and helper functions of the tree.

set(KW_WARNINGS -Wall -Wextra)
if(KW_WERROR)
  list(APPEND KW_WARNINGS -Werror)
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

# kw_add_layer(<name> SOURCES ... DEPS ...)
# One internal static library per layer. A layer without sources yet is an INTERFACE
# target so that the layers above can already name it.
function(kw_add_layer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PUBLIC_LIBS" ${ARGN})
  if(ARG_SOURCES)
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} ${ARG_PUBLIC_LIBS})
    set_target_properties(${name} PROPERTIES
      CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS} ${ARG_PUBLIC_LIBS})
  endif()
endfunction()

# kw_shared_library(<name> SOURCES ... LIBS ... VERSION_SCRIPT <file>)
# A deliverable shared library: hidden visibility, -Bsymbolic and a version script
# that lists exactly its exports.
function(kw_shared_library name)
  cmake_parse_arguments(ARG "" "VERSION_SCRIPT" "SOURCES;LIBS" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  set_target_properties(${name} PROPERTIES
    CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_link_options(${name} PRIVATE -Wl,-Bsymbolic -Wl,--no-undefined
    -Wl,--version-script=${ARG_VERSION_SCRIPT})
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${ARG_VERSION_SCRIPT})
endfunction()

# kw_add_test(<name> SOURCES ... LIBS ... [LABELS ...])
# A GoogleTest binary; every test case is registered with CTest under the given labels
# (default: unit).
function(kw_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} kw_test_support GTest::gmock GTest::gtest_main)
  if(TARGET kw_test_pch)
    target_precompile_headers(${name} REUSE_FROM kw_test_pch)
    # C files (checks that a header compiles as C) keep their own headers.
    foreach(source IN LISTS ARG_SOURCES)
      if(source MATCHES "\\.c$")
        set_source_files_properties(${source} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
      endif()
    endforeach()
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${ARG_LABELS}")
endfunction()
