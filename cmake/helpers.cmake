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
#   sanitized build: -O0 -g1, as the libraries there (scripts/test_sanitized): instrumented
#                    code at -O1 or -Og compiles two to three times slower.
if(BRINE_SANITIZE)
  set(BRINE_TEST_OPT_DEFAULT -O0 -g1)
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

# brine_test(<name> SOURCES ... LIBS ... [LABELS ...] [TIMEOUT s] [COST s] [UNSANITIZED]
#            [DEFINITIONS ...] [INCLUDES ...] [OPTIONS ...] [DEPENDS ...]):
# one suite, registered with ctest as one entry <name> that runs the cases defined in its
# SOURCES, in a process of its own, so that the services a suite starts are started once per
# entry. The suites of one test folder that share a precompiled-header family and a build
# (sanitized or not) compile into one program (brine_test_program): one unity unit and one
# link per folder instead of one per suite. <name> stays a target that builds the program.
# DEFINITIONS, INCLUDES and OPTIONS apply to the whole program; DEPENDS are targets the
# suite runs (a server, the module). COST is about the seconds a suite takes where it is
# long: ctest starts the costliest first, so that a fresh build's run does not end on one.
function(brine_test name)
  cmake_parse_arguments(A "UNSANITIZED" "TIMEOUT;COST"
    "SOURCES;LIBS;LABELS;DEFINITIONS;INCLUDES;OPTIONS;DEPENDS" ${ARGN})
  brine_test_family(family "${A_LIBS}")
  get_filename_component(room ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  set(sanitized OFF)
  if(room IN_LIST BRINE_SANITIZED_ROOMS AND NOT A_UNSANITIZED)
    set(sanitized ON)
  endif()
  string(REPLACE "module_test" "module" kind ${family})
  string(REPLACE "web_test" "web" kind ${kind})
  string(REPLACE "test" "plain" kind ${kind})
  set(program ${room}_suites_${kind})
  if(room IN_LIST BRINE_SANITIZED_ROOMS AND NOT sanitized)
    string(APPEND program _unsanitized)
  endif()
  set(sources)
  set(relative)
  foreach(src IN LISTS A_SOURCES)
    get_filename_component(src ${src} ABSOLUTE)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${src})
    list(APPEND sources ${src})
    list(APPEND relative ${rel})
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY BRINE_PROGRAMS ${program})
  set_property(DIRECTORY APPEND PROPERTY BRINE_${program}_SOURCES ${sources})
  foreach(kind LIBS DEFINITIONS INCLUDES OPTIONS)
    set_property(DIRECTORY APPEND PROPERTY BRINE_${program}_${kind} ${A_${kind}})
  endforeach()
  set_property(DIRECTORY PROPERTY BRINE_${program}_SANITIZED ${sanitized})
  set_property(DIRECTORY PROPERTY BRINE_${program}_FAMILY ${family})
  string(JOIN "," claim ${relative})
  set_property(DIRECTORY APPEND PROPERTY BRINE_${program}_CLAIMS "${claim}")
  set_property(DIRECTORY PROPERTY BRINE_SUITE_${name}_PROGRAM ${program})
  set_property(DIRECTORY PROPERTY BRINE_SUITE_${name}_CLAIM "${claim}")
  get_property(deferred DIRECTORY PROPERTY BRINE_PROGRAMS_DEFERRED)
  if(NOT deferred)
    set_property(DIRECTORY PROPERTY BRINE_PROGRAMS_DEFERRED ON)
    cmake_language(DEFER CALL brine_test_programs)
  endif()

  # <name> builds the program and what the suite runs.
  add_custom_target(${name})
  add_dependencies(${name} ${program} ${A_DEPENDS})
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
  if(sanitized)
    list(APPEND A_LABELS sanitized)
    add_dependencies(sanitized_suites ${name})
  else()
    add_dependencies(unsanitized_suites ${name})
  endif()
  brine_test_entry(${name} SUITE ${name} LABELS ${A_LABELS} TIMEOUT ${A_TIMEOUT})
  if(A_COST)
    set_tests_properties(${name} PROPERTIES COST ${A_COST})
  endif()
endfunction()

# brine_test_entry(<entry> SUITE <suite> [ARGS ...] [ENVIRONMENT ...] [LABELS ...] [TIMEOUT s]):
# a ctest entry that runs the cases of <suite> (a brine_test of this folder), with extra
# arguments (a --gtest_filter narrows the cases) and environment. LABELS default to the
# suite's, TIMEOUT to 300 s.
function(brine_test_entry entry)
  cmake_parse_arguments(A "" "SUITE;TIMEOUT" "ARGS;ENVIRONMENT;LABELS" ${ARGN})
  get_property(program DIRECTORY PROPERTY BRINE_SUITE_${A_SUITE}_PROGRAM)
  get_property(claim DIRECTORY PROPERTY BRINE_SUITE_${A_SUITE}_CLAIM)
  if(NOT program)
    message(FATAL_ERROR "brine_test_entry(${entry}): no suite ${A_SUITE} in this folder")
  endif()
  add_test(NAME ${entry} COMMAND ${program} --suite_sources=${claim} ${A_ARGS}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  if(NOT A_LABELS)
    get_test_property(${A_SUITE} LABELS A_LABELS)
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  set_tests_properties(${entry} PROPERTIES LABELS "${A_LABELS}" TIMEOUT ${A_TIMEOUT})
  if(A_ENVIRONMENT)
    set_tests_properties(${entry} PROPERTIES ENVIRONMENT "${A_ENVIRONMENT}")
  endif()
endfunction()

# Called at the end of a test folder: one program per family and build of its suites, and
# an entry <program>_claims that checks that the suites' entries run each case once.
function(brine_test_programs)
  get_property(programs DIRECTORY PROPERTY BRINE_PROGRAMS)
  list(REMOVE_DUPLICATES programs)
  foreach(program IN LISTS programs)
    foreach(kind SOURCES LIBS DEFINITIONS INCLUDES OPTIONS CLAIMS SANITIZED FAMILY)
      get_property(${kind} DIRECTORY PROPERTY BRINE_${program}_${kind})
    endforeach()
    list(REMOVE_DUPLICATES SOURCES)
    list(REMOVE_DUPLICATES LIBS)
    list(REMOVE_DUPLICATES DEFINITIONS)
    list(REMOVE_DUPLICATES INCLUDES)
    add_executable(${program} ${SOURCES})
    brine_test_code(${program})
    set_target_properties(${program} PROPERTIES UNITY_BUILD_BATCH_SIZE 0)
    target_compile_definitions(${program} PRIVATE ${DEFINITIONS})
    target_include_directories(${program} PRIVATE ${INCLUDES})
    target_compile_options(${program} PRIVATE ${OPTIONS})
    # Test support gives every program the source and build trees (testsupport::source_dir),
    # so that no compile line names them and another checkout's cache entries fit.
    target_link_libraries(${program} PRIVATE ${LIBS} test_support test_main Threads::Threads)
    if(BRINE_PCH)
      target_precompile_headers(${program} REUSE_FROM ${FAMILY}_pch)
    endif()
    string(JOIN "|" claims ${CLAIMS})
    add_test(NAME ${program}_claims COMMAND ${program} --suite_claims=${claims})
    set(labels unit)
    if(SANITIZED)
      list(APPEND labels sanitized)
    endif()
    set_tests_properties(${program}_claims PROPERTIES LABELS "${labels}" TIMEOUT 60)
  endforeach()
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
# Benchmarks keep the build type's optimisation; line tables (-g1) are all a profile of them
# needs, and they compile in about two thirds of the time full debug information takes.
# BRINE_BENCH_OPT replaces those flags of the benchmarks' own code: CI, which only checks
# that they build, sets -O0 -g0 (scripts/setup takes it from the environment at every run).
# Such a program says at its start that its figures are no timings.
set(BRINE_BENCH_OPT "" CACHE STRING "Flags of the benchmarks' own code (empty: the build type's optimisation with -g1)")
if(BRINE_BENCH_OPT)
  separate_arguments(BRINE_BENCH_DEBUG UNIX_COMMAND "${BRINE_BENCH_OPT}")
else()
  set(BRINE_BENCH_DEBUG -g1)
endif()
function(brine_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_compile_options(${name} PRIVATE ${BRINE_BENCH_DEBUG})
  if(BRINE_BENCH_OPT MATCHES "-O0")
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/bench/unoptimised_notice.cpp)
    set_source_files_properties(${PROJECT_SOURCE_DIR}/bench/unoptimised_notice.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON SKIP_PRECOMPILE_HEADERS ON)
  endif()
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
