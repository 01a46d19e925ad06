# Shared flags for every target of the project.
add_library(fc_options INTERFACE)
target_compile_options(fc_options INTERFACE -Wall -Wextra -Wpedantic -Wno-unused-parameter)
if(FC_WERROR)
  target_compile_options(fc_options INTERFACE -Werror)
endif()
# GCC 12's -Wrestrict misfires inside libstdc++'s own string code once optimised (for example on
# `"text" + std::string(...)`), so optimised builds would fail on correct code; GCC 13 fixed it.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(fc_options INTERFACE -Wno-restrict)
endif()
# lld links our large test programs four to five times faster than the default linker, which
# every build and CI pays for about thirty programs.
include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=lld" FC_HAVE_LLD)
if(FC_HAVE_LLD)
  target_link_options(fc_options INTERFACE -fuse-ld=lld)
endif()
target_compile_definitions(fc_options INTERFACE
  FC_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  FC_ASSETS_DIR="${CMAKE_SOURCE_DIR}/assets")
if(FC_SANITIZE)
  target_compile_options(fc_options INTERFACE -fsanitize=${FC_SANITIZE} -fno-omit-frame-pointer
                                              -fno-sanitize-recover=all)
  target_link_options(fc_options INTERFACE -fsanitize=${FC_SANITIZE})
endif()

# The fuzz build steers by coverage, so every library of ours is instrumented there.
# Clang 14 cannot emit UBSan's function-type check for coroutines once coverage instrumentation
# is on ("Cannot represent a difference across sections"); the fuzz build goes without that one
# check, which the asan preset still runs over the whole suite.
if(FC_BUILD_FUZZ)
  target_compile_options(fc_options INTERFACE -fsanitize=fuzzer-no-link)
  if(FC_SANITIZE MATCHES "undefined")
    target_compile_options(fc_options INTERFACE -fno-sanitize=function)
  endif()
endif()

# fc_library(name SOURCES ... DEPS ...): one folder, one library, links only one way.
function(fc_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC fc_options ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# fc_test(name SOURCES ... DEPS ... [COST seconds]): one gtest executable registered with CTest.
# COST is what the slowest of its tests takes: a fresh build folder has no timings yet, and ctest
# starts the costliest tests first, so a long one does not begin last and leave the other cores
# waiting on it.
function(fc_test name)
  cmake_parse_arguments(ARG "" "COST" "SOURCES;DEPS;LABELS;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE fc_options ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  include(GoogleTest)
  # Discovered tests take one label and one environment entry: the discovery script writes
  # property values unquoted, so a list would turn into extra property names.
  list(LENGTH ARG_LABELS label_count)
  list(LENGTH ARG_ENVIRONMENT environment_count)
  if(label_count GREATER 1 OR environment_count GREATER 1)
    message(FATAL_ERROR "fc_test(${name}): give at most one LABELS value and one ENVIRONMENT value")
  endif()
  # An empty value would drop out of the written list and shift the names after it (an unlabelled
  # test came out labelled "ENVIRONMENT"), so only the properties given are passed.
  set(properties "")
  if(label_count EQUAL 1)
    list(APPEND properties LABELS "${ARG_LABELS}")
  endif()
  if(environment_count EQUAL 1)
    list(APPEND properties ENVIRONMENT "${ARG_ENVIRONMENT}")
  endif()
  if(DEFINED ARG_COST)
    list(APPEND properties COST "${ARG_COST}")
  endif()
  if(properties)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
  endif()
  # The thread-sanitizer run builds only what it runs.
  if("tsan" IN_LIST ARG_LABELS)
    if(NOT TARGET tsan_tests)
      add_custom_target(tsan_tests)
    endif()
    add_dependencies(tsan_tests ${name})
  endif()
endfunction()

# fc_targets_below(dir out): the targets defined in `dir` and every folder below it.
function(fc_targets_below dir out)
  get_property(found DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    fc_targets_below(${sub} below)
    list(APPEND found ${below})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# An object library of stand-ins that open a shared library on their first call (see
# engine/platform/on_demand_library.h), for the game's executable alone: a headless run never
# loads that library. `imported` is the library's own target, for its headers.
function(fc_on_demand_library name source imported)
  add_library(${name} OBJECT ${source})
  target_link_libraries(${name} PRIVATE fc_options)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_include_directories(${name} SYSTEM
                             PRIVATE $<TARGET_PROPERTY:${imported},INTERFACE_INCLUDE_DIRECTORIES>)
  target_link_libraries(${name} INTERFACE ${CMAKE_DL_LIBS})
endfunction()
