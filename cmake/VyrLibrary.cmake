# vyr_add_library(<target> <folder under src> [DEPS <targets>...])
# One static library per area of the source tree; every .cpp of the folder (recursively) is part of it.
function(vyr_add_library target folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${folder}/*.cpp)
  if(NOT sources)
    # An area whose code is all in headers so far still links as a library.
    set(sources ${PROJECT_SOURCE_DIR}/cmake/Empty.cpp)
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(${target} PRIVATE ${VYR_WARNINGS})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
endfunction()

# vyr_add_test_suite(<target> <folder under tests> DEPS <targets>...)
# One test executable per library; each GoogleTest case becomes a CTest test.
function(vyr_add_test_suite target folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${folder}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${target} ${sources})
  target_compile_options(${target} PRIVATE ${VYR_WARNINGS})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} vyr_test_support GTest::gtest GTest::gmock)
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES LABELS unit ENVIRONMENT "VYR_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data")
endfunction()
