# Shared build rules for every component.
#
# Floating-point results must not depend on the compiler's contraction choices:
# the FFT and the renderer promise bit-exact results, so -ffp-contract=off is
# set for every target. Nothing is built for the host CPU (-march=native): the
# module must load on any x86-64. Vector code lives in files named *_sse2.cc,
# *_sse3.cc, *_avx2.cc or *_avx512.cc, which alone get that level's flags and
# are reached only after the CPU test.

set(AURELON_COMMON_FLAGS -Wall -Wextra -Wpedantic -Wshadow=local -Wnon-virtual-dtor
    -Wno-missing-field-initializers -ffp-contract=off -fno-strict-aliasing)
# GCC 12 reports impossible overlapping copies inside std::string at -O3
# (a known false positive of its -Wrestrict on string insertion).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND AURELON_COMMON_FLAGS -Wno-restrict)
endif()
if(AURELON_SANITIZE)
  list(APPEND AURELON_COMMON_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer
       -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(AURELON_TSAN)
  list(APPEND AURELON_COMMON_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
add_compile_options(${AURELON_COMMON_FLAGS})

set(AURELON_ISA_FLAGS_sse2 -msse2)
set(AURELON_ISA_FLAGS_sse3 -msse3)
set(AURELON_ISA_FLAGS_avx2 -mavx2 -mfma)
set(AURELON_ISA_FLAGS_avx512 -mavx512f -mfma)

# Gives each per-instruction-set source file its level's flags, by file name.
function(aurelon_apply_isa_flags)
  foreach(src ${ARGN})
    foreach(level sse2 sse3 avx2 avx512)
      if(src MATCHES "_${level}\\.cc$")
        # GCC 12 warns about the deliberately undefined vectors inside its own
        # intrinsic headers; the warning says nothing about our code there.
        set_source_files_properties(${src} PROPERTIES COMPILE_OPTIONS "${AURELON_ISA_FLAGS_${level}};-Wno-maybe-uninitialized;-Wno-uninitialized")
      endif()
    endforeach()
  endforeach()
endfunction()

# aurelon_component(<target> [DIRS <dir>...] [DEPS <lib>...] [TEST_DEPS <lib>...] [EXCLUDE <regex>])
#
# A static library of every *.cc under the component's folders except tests
# (*_test.cc), test support (*_testing.cc) and benchmarks, plus one GoogleTest
# binary <target>_tests of the *_test.cc files, registered with CTest.
function(aurelon_component target)
  cmake_parse_arguments(ARG "" "EXCLUDE" "DIRS;DEPS;TEST_DEPS" ${ARGN})
  if(NOT ARG_DIRS)
    set(ARG_DIRS ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  set(all)
  foreach(dir ${ARG_DIRS})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cc)
    list(APPEND all ${found})
  endforeach()
  if(ARG_EXCLUDE)
    list(FILTER all EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  set(lib_sources ${all})
  list(FILTER lib_sources EXCLUDE REGEX "(_test|_testing|_bench)\\.cc$")
  set(test_sources ${all})
  list(FILTER test_sources INCLUDE REGEX "(_test|_testing)\\.cc$")
  aurelon_apply_isa_flags(${all})
  if(lib_sources)
    add_library(${target} STATIC ${lib_sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
  if(AURELON_TESTS AND test_sources)
    add_executable(${target}_tests ${test_sources})
    target_link_libraries(${target}_tests PRIVATE ${target} ${ARG_TEST_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
    gtest_discover_tests(${target}_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES TIMEOUT 600)
  endif()
endfunction()

# aurelon_test(<name> SOURCES ... DEPS ...): a separate test binary, for tests
# that need a process of their own (replaced allocators, signal handlers, ...).
function(aurelon_test name)
  cmake_parse_arguments(ARG "NO_MAIN" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  aurelon_apply_isa_flags(${ARG_SOURCES})
  set(main GTest::gtest_main)
  if(ARG_NO_MAIN)
    set(main)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock ${main})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
endfunction()
