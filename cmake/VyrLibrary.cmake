# vyr_add_library(<target> <folder under src> [DEPS <targets>...] [EXCLUDE <subfolders>...])
# One static library per area of the source tree; every .cpp of the folder (recursively) is part of it,
# except those in subfolders that are libraries of their own.
function(vyr_add_library target folder)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${folder}/*.cpp)
  foreach(sub ${ARG_EXCLUDE})
    list(FILTER sources EXCLUDE REGEX "^${PROJECT_SOURCE_DIR}/src/${folder}/${sub}/")
  endforeach()
  if(NOT sources)
    # An area whose code is all in headers so far still links as a library.
    set(sources ${PROJECT_SOURCE_DIR}/cmake/Empty.cpp)
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(${target} PRIVATE ${VYR_WARNINGS})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
endfunction()

# vyr_add_test_suite(<target> <folder under tests> DEPS <targets>... [EXCLUDE <subfolders>...])
# One test executable per library; each GoogleTest case becomes a CTest test.
function(vyr_add_test_suite target folder)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${folder}/*.cpp)
  foreach(sub ${ARG_EXCLUDE})
    list(FILTER sources EXCLUDE REGEX "^${PROJECT_SOURCE_DIR}/tests/${folder}/${sub}/")
  endforeach()
  if(NOT sources)
    return()
  endif()
  add_executable(${target} ${sources})
  target_compile_options(${target} PRIVATE ${VYR_WARNINGS} ${VYR_TEST_COMPILE_OPTIONS})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} vyr_test_support GTest::gtest GTest::gmock)
  vyr_precompile_test_headers(${target})
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES LABELS unit ENVIRONMENT "VYR_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data")
endfunction()

# Test code needs line numbers for its failures and backtraces, not full debug information or the libraries'
# optimisation: without them a test file compiles in about a third of the time. The code under test keeps the
# build type's flags.
set(VYR_TEST_COMPILE_OPTIONS -O1 -g1)

# Every test file parses GoogleTest, GoogleMock and JUCE's core before its own lines: parse them once per suite.
function(vyr_precompile_test_headers target)
  target_precompile_headers(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/PrecompiledTestHeaders.h)
endfunction()
