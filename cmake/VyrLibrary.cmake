# vyr_add_library(<target> <folder under src> [DEPS <targets>...] [EXCLUDE <subfolders>...])
# One static library per area of the source tree; every .cpp of the folder (recursively) is part of it,
# except those in subfolders that are libraries of their own.
set(VYR_LIBRARY_BATCH_SIZE 8 CACHE STRING "Library source files per translation unit (1: one unit per file)")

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
  vyr_precompile_library_headers(${target})
  # The library's files compile in batches, each batch one translation unit that parses the shared headers
  # once instead of once per file: a fifth of the compile time. Names at file scope must then be unique across
  # the library; a file that cannot share its scope is marked SKIP_UNITY_BUILD_INCLUSION.
  if(VYR_LIBRARY_BATCH_SIZE GREATER 1)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VYR_LIBRARY_BATCH_SIZE})
  endif()
endfunction()

# Nearly every library file includes JUCE's core, whose headers take about three seconds to parse, longer than
# most files take to compile: parse them once for all the libraries. GCC uses a precompiled header only with
# the definitions it was compiled with, and the libraries that link JUCE's audio and GUI modules define macros
# that the core headers test: those libraries share a second one.
function(vyr_precompile_library_headers target)
  _vyr_links_library(${target} vyr_juce_audio with_audio)
  _vyr_links_library(${target} vyr_juce with_juce)
  if(with_audio)
    _vyr_precompiled_headers_host(vyr_library_headers_audio vyr_juce_audio)
    target_precompile_headers(${target} REUSE_FROM vyr_library_headers_audio)
  elseif(with_juce)
    _vyr_precompiled_headers_host(vyr_library_headers vyr_juce)
    target_precompile_headers(${target} REUSE_FROM vyr_library_headers)
  endif()
endfunction()

function(_vyr_precompiled_headers_host host juce)
  if(NOT TARGET ${host})
    add_library(${host} OBJECT ${PROJECT_SOURCE_DIR}/cmake/Empty.cpp)
    target_compile_options(${host} PRIVATE ${VYR_WARNINGS})
    target_link_libraries(${host} PRIVATE ${juce})
    target_precompile_headers(${host} PRIVATE ${PROJECT_SOURCE_DIR}/src/PrecompiledHeaders.h)
  endif()
endfunction()

# vyr_add_test_suite(<target> <folder under tests> DEPS <targets>... [EXCLUDE <subfolders>...] [NO_JUCE] [OPTIMISED])
# One test executable per library; each GoogleTest case becomes a CTest test. NO_JUCE: the suite links no JUCE.
# OPTIMISED: the suite's own code is optimised (see VYR_OPTIMISED_TEST_COMPILE_OPTIONS).
function(vyr_add_test_suite target folder)
  cmake_parse_arguments(ARG "NO_JUCE;OPTIMISED" "SHARDS" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${folder}/*.cpp)
  foreach(sub ${ARG_EXCLUDE})
    list(FILTER sources EXCLUDE REGEX "^${PROJECT_SOURCE_DIR}/tests/${folder}/${sub}/")
  endforeach()
  if(NOT sources)
    return()
  endif()
  add_executable(${target} ${sources})
  if(ARG_OPTIMISED)
    set(optimised OPTIMISED)
    target_compile_options(${target} PRIVATE ${VYR_WARNINGS} ${VYR_OPTIMISED_TEST_COMPILE_OPTIONS})
  else()
    set(optimised)
    target_compile_options(${target} PRIVATE ${VYR_WARNINGS} ${VYR_TEST_COMPILE_OPTIONS})
  endif()
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} vyr_test_support GTest::gtest GTest::gmock)
  if(ARG_NO_JUCE)
    target_precompile_headers(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/PrecompiledTestHeaders.h)
  else()
    vyr_precompile_test_headers(${target} ${optimised})
  endif()
  vyr_batch_test_sources(${target})
  if(NOT ARG_SHARDS)
    set(ARG_SHARDS 1)
  endif()
  vyr_add_gtest_cases(${target} unit ENVIRONMENT "VYR_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data" SHARDS ${ARG_SHARDS})
endfunction()

# vyr_add_gtest_cases(<target> <label> [ENVIRONMENT <variables>]): the program's GoogleTest cases as CTest tests,
# each on its own, or all of them as one test with VYR_ONE_TEST_PER_PROGRAM.
function(vyr_add_gtest_cases target label)
  cmake_parse_arguments(ARG "" "ENVIRONMENT;SHARDS" "" ${ARGN})
  set(properties LABELS ${label})
  if(ARG_ENVIRONMENT)
    list(APPEND properties ENVIRONMENT "${ARG_ENVIRONMENT}")
  endif()
  if(VYR_ONE_TEST_PER_PROGRAM AND ARG_SHARDS AND ARG_SHARDS GREATER 1)
    # A program whose cases take far longer than the others' runs as that many CTest tests, each a share of
    # its cases (GoogleTest's sharding), so that the run spreads it over the cores instead of waiting on it.
    math(EXPR last "${ARG_SHARDS} - 1")
    foreach(shard RANGE ${last})
      add_test(NAME ${target}_${shard} COMMAND ${target})
      set_tests_properties(${target}_${shard} PROPERTIES LABELS ${label} ENVIRONMENT
                           "${ARG_ENVIRONMENT};GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${shard}")
    endforeach()
  elseif(VYR_ONE_TEST_PER_PROGRAM)
    add_test(NAME ${target} COMMAND ${target})
    set_tests_properties(${target} PROPERTIES ${properties})
  else()
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
  endif()
endfunction()

# Test code needs line numbers for its failures and backtraces, not full debug information or the libraries'
# optimisation; the code under test keeps the build type's flags. Most suites spend their time in that code, so
# their own code is not optimised at all: it compiles in about two thirds of the time -O1 takes, and a cold CI
# run on two cores is mostly compiling. The suites whose cases run the engine's inline code (voices, sample
# readers, oscillators, DSP kernels) many times over are OPTIMISED, at -O1: unoptimised, the engine's cases
# alone ran seven times as long. Under the sanitizers, where instrumenting the optimised test bodies took most
# of a cold run's compile time, no test code is optimised.
set(VYR_TEST_COMPILE_OPTIONS -O0 -g1)
if(VYR_SANITIZE)
  set(VYR_OPTIMISED_TEST_COMPILE_OPTIONS -O0 -g1)
else()
  set(VYR_OPTIMISED_TEST_COMPILE_OPTIONS -O1 -g1)
endif()

# Every test file parses GoogleTest, GoogleMock and JUCE's core before its own lines: parse them once for all
# the suites, not once per suite (about 160 MB and half a minute of compiling each). GCC uses a header only with
# the definitions and optimisation it was compiled with, and the suites that link JUCE's audio and GUI modules
# define macros that JUCE's core headers test: each such set of suites shares one.
# vyr_precompile_test_headers(<target> [OPTIMISED])
function(vyr_precompile_test_headers target)
  cmake_parse_arguments(ARG "OPTIMISED" "" "" ${ARGN})
  _vyr_links_library(${target} vyr_juce_audio with_audio)
  if(with_audio)
    set(host vyr_test_headers_audio)
    set(juce vyr_juce_audio)
  else()
    set(host vyr_test_headers)
    set(juce vyr_juce)
  endif()
  if(ARG_OPTIMISED)
    string(APPEND host _optimised)
    set(options ${VYR_OPTIMISED_TEST_COMPILE_OPTIONS})
  else()
    set(options ${VYR_TEST_COMPILE_OPTIONS})
  endif()
  if(NOT TARGET ${host})
    add_library(${host} OBJECT ${PROJECT_SOURCE_DIR}/cmake/Empty.cpp)
    target_compile_options(${host} PRIVATE ${VYR_WARNINGS} ${options})
    target_link_libraries(${host} PRIVATE ${juce} GTest::gtest GTest::gmock)
    target_precompile_headers(${host} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/PrecompiledTestHeaders.h)
    # GCC refuses a header compiled with -fPIC in an executable's -fPIE compile.
    set_target_properties(${host} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_compile_options(${host} PRIVATE -fPIE)
  endif()
  target_precompile_headers(${target} REUSE_FROM ${host})
endfunction()

# Whether <target> links <library>, directly or through what it links; sets <result> in the caller.
function(_vyr_links_library target library result)
  set(pending ${target})
  set(seen)
  while(pending)
    list(POP_FRONT pending current)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" current "${current}")
    if(current STREQUAL library)
      set(${result} TRUE PARENT_SCOPE)
      return()
    endif()
    if(current IN_LIST seen OR NOT TARGET "${current}")
      continue()
    endif()
    list(APPEND seen ${current})
    get_target_property(type ${current} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct ${current} LINK_LIBRARIES)
      if(direct)
        list(APPEND pending ${direct})
      endif()
    endif()
    get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
    if(interface)
      list(APPEND pending ${interface})
    endif()
  endwhile()
  set(${result} FALSE PARENT_SCOPE)
endfunction()

# Test files are compiled in batches, each batch one translation unit: GoogleTest's and the engine's inline
# templates are then instantiated once per batch instead of once per file, which divides the test tree's compile
# time several times over. A batch of VYR_TEST_BATCH_SIZE files compiles in a few tens of seconds, so that two
# cores stay busy. The files of a batch share one unit: helpers in their anonymous namespaces must have names of
# their own (see tests/README.md). -DVYR_TEST_BATCH_SIZE=1 compiles each file on its own again.
set(VYR_TEST_BATCH_SIZE 16 CACHE STRING "Test source files per translation unit (1: one unit per file)")
function(vyr_batch_test_sources target)
  if(VYR_TEST_BATCH_SIZE GREATER 1)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VYR_TEST_BATCH_SIZE})
    # A fixture in one file's anonymous namespace is the base of its tests' classes; in a batch GCC then
    # warns that those classes have internal-linkage bases, which is harmless for a test executable.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
endfunction()
