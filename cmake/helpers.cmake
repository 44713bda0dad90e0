# brine_sources(<var> <dir> [EXCLUDE <file>...]): the .cpp/.cc files below <dir>.
function(brine_sources out dir)
  cmake_parse_arguments(A "" "" "EXCLUDE" ${ARGN})
  file(GLOB_RECURSE found CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.cc" "${dir}/*.c")
  foreach(ex IN LISTS A_EXCLUDE)
    list(FILTER found EXCLUDE REGEX "${ex}$")
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Test programs are neither shipped nor timed: their own code compiles at BRINE_TEST_OPT,
# a level below the libraries under test, which roughly halves the build of a suite. The
# libraries they test keep the build type's level.
#   normal build:    -O1 -g1 (line tables for backtraces)
#   sanitized build: -Og -g1; every sanitizer check stays active in the test code, UBSan's
#                    object-size check included, which -O0 would disable.
if(BRINE_SANITIZE)
  set(BRINE_TEST_OPT_DEFAULT -Og -g1)
else()
  set(BRINE_TEST_OPT_DEFAULT -O1 -g1)
endif()
set(BRINE_TEST_OPT "${BRINE_TEST_OPT_DEFAULT}" CACHE STRING "Optimisation and debug flags of the test programs' own code")

# brine_test_code(<target>): <target> is test code (a test program, its precompiled header
# or a fixture library of test programs only).
function(brine_test_code target)
  target_compile_options(${target} PRIVATE ${BRINE_TEST_OPT})
endfunction()

# brine_test_family(<out> <libs>): the precompiled-header family of a test program that
# links <libs>: the module's, the web service's, or GoogleTest's alone.
function(brine_test_family out libs)
  set(family test)
  if(portico_core IN_LIST libs)
    set(family web_test)
  elseif(brinemor_core IN_LIST libs OR module_support IN_LIST libs)
    set(family module_test)
  endif()
  set(${out} ${family} PARENT_SCOPE)
endfunction()

# brine_test(<name> SOURCES ... LIBS ... [LABELS ...] [TIMEOUT s]):
# one GoogleTest executable, registered with ctest as one test so that the
# services a suite starts are started once per executable.
function(brine_test name)
  cmake_parse_arguments(A "UNSANITIZED" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  brine_test_code(${name})
  # One unity unit per test program.
  set_target_properties(${name} PROPERTIES UNITY_BUILD_BATCH_SIZE 0)
  # Test support gives every program the source and build trees (testsupport::source_dir),
  # so that no compile line names them and another checkout's cache entries fit.
  target_link_libraries(${name} PRIVATE ${A_LIBS} test_support GTest::gtest GTest::gmock GTest::gtest_main
    Threads::Threads)
  brine_test_family(family "${A_LIBS}")
  if(BRINE_PCH)
    target_precompile_headers(${name} REUSE_FROM ${family}_pch)
  endif()
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  if(NOT A_LABELS)
    set(A_LABELS unit)
  endif()
  # Suites of the rooms in BRINE_SANITIZED_ROOMS also carry the label "sanitized"; the
  # target sanitized_suites builds them (scripts/test_sanitized), unsanitized_suites the rest.
  # UNSANITIZED keeps a suite whose checks are times or memory sizes (a stalled server's
  # delays, a process's resident size) out of the sanitized run, where both change.
  get_filename_component(_room ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  if(_room IN_LIST BRINE_SANITIZED_ROOMS AND NOT A_UNSANITIZED)
    list(APPEND A_LABELS sanitized)
    add_dependencies(sanitized_suites ${name})
  else()
    add_dependencies(unsanitized_suites ${name})
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${A_LABELS}" TIMEOUT ${A_TIMEOUT})
  # Suites that start servers wait on them: give each two of ctest's -j slots so that a
  # small machine runs them one or two at a time.
  if("integration" IN_LIST A_LABELS)
    set_tests_properties(${name} PROPERTIES PROCESSORS 2)
  endif()
endfunction()

# brine_test_fixture(<name> SOURCES ... LIBS ...): fixture sources that several test
# programs share, compiled once into a static library instead of once into each program.
# They compile as the programs do (position-independent executable code at the test level,
# over the family's precompiled header), and their folder is on the includers' path.
function(brine_test_fixture name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  brine_test_code(${name})
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE OFF UNITY_BUILD_BATCH_SIZE 0)
  target_compile_options(${name} PRIVATE -fPIE)
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_LIBS} test_support GTest::gtest GTest::gmock Threads::Threads)
  brine_test_family(family "${A_LIBS}")
  if(BRINE_PCH)
    target_precompile_headers(${name} REUSE_FROM ${family}_pch)
  endif()
endfunction()

# brine_bench(<name> SOURCES ... LIBS ...): a Google Benchmark executable (not a ctest test).
function(brine_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} test_support benchmark::benchmark Threads::Threads)
  if(BRINE_PCH AND brinemor_core IN_LIST A_LIBS)
    target_precompile_headers(${name} REUSE_FROM module_bench_pch)
  endif()
endfunction()

# Adds every child folder of the current folder that has a CMakeLists.txt.
macro(brine_add_child_dirs)
  file(GLOB _children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  list(SORT _children)
  foreach(_c IN LISTS _children)
    get_filename_component(_d ${_c} DIRECTORY)
    add_subdirectory(${_d})
  endforeach()
endmacro()
