# Build helpers shared by every folder of the tree.

# The test builds keep line tables only (-g1): the sanitizers' stack traces still name file, line and
# function, and the objects are a fraction of the size, which is most of what compiling and linking them
# costs.
set(CMAKE_CXX_FLAGS_CHECK "-O1 -g1 -fno-omit-frame-pointer" CACHE STRING "" FORCE)
set(CMAKE_C_FLAGS_CHECK "-O1 -g1 -fno-omit-frame-pointer" CACHE STRING "" FORCE)
set(CMAKE_EXE_LINKER_FLAGS_CHECK "" CACHE STRING "" FORCE)
set(CMAKE_SHARED_LINKER_FLAGS_CHECK "" CACHE STRING "" FORCE)

# The sanitizer builds make the engine's libraries shared, so each of the many test programs links
# against them instead of copying them in, and link with mold when it is there. The release build and
# the fuzz build keep static libraries and the system linker.
if((VEYRA_SANITIZE OR VEYRA_SANITIZE_THREAD) AND NOT VEYRA_FUZZ)
  set(VEYRA_SHARED_LIBS ON)
  find_program(VEYRA_MOLD mold)
  if(VEYRA_MOLD)
    add_link_options(-fuse-ld=mold)
  endif()
else()
  set(VEYRA_SHARED_LIBS OFF)
endif()

# The unity build compiles each target's sources in batches of 16, each batch one translation unit: the
# headers every file of a folder includes (the standard library, GoogleTest, the engine's own) are read
# and compiled once per batch instead of once per file, which is most of what a build costs. File-local
# names must then differ between the files of a target (in any batch: tools/unity_names.py checks whole
# targets). VEYRA_UNITY_BATCH sets the batch size: CI's optimised compile (preset ci), which nobody
# rebuilds a file at a time, takes batches of 64, one per target for nearly every target.
set(VEYRA_UNITY_BATCH 16 CACHE STRING "Source files per batch of the unity build")
if(VEYRA_UNITY)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE ${VEYRA_UNITY_BATCH})
endif()
# Files of a folder named here (with the reason beside them in the folder's list) compile alone in the
# unity build: they hold helpers of the same name as a neighbour's with another meaning, where a batch
# would refuse them or, worse, bind a call to the neighbour's.
function(veyra_unity_alone dir)
  foreach(file ${ARGN})
    if(NOT EXISTS ${dir}/${file})
      message(FATAL_ERROR "${dir}: ${file}, named to compile alone, does not exist")
    endif()
    set_source_files_properties(${dir}/${file} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
endfunction()

add_library(veyra_options INTERFACE)
target_compile_options(veyra_options INTERFACE
  -Wall -Wextra -ffp-contract=off
  $<$<COMPILE_LANGUAGE:CXX>:-finput-charset=UTF-8>)
target_include_directories(veyra_options INTERFACE ${PROJECT_SOURCE_DIR}/src)
# A warning in the project's own code stops every build, GCC's (release, check) as Clang's (the fuzz
# build, which also sees faults GCC does not, unused private fields among them): the first build a new
# user runs prints none.
target_compile_options(veyra_options INTERFACE -Werror)
if(VEYRA_SANITIZE)
  target_compile_options(veyra_options INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=undefined)
  target_link_options(veyra_options INTERFACE -fsanitize=address,undefined)
  # Every program (not library) gets the sanitizer's defaults of sanitizer_defaults.cpp: the runtime
  # looks them up in the program itself.
  # The file is compiled once and its object added to each program.
  add_library(veyra_sanitizer_defaults OBJECT ${CMAKE_CURRENT_LIST_DIR}/sanitizer_defaults.cpp)
  target_sources(veyra_options INTERFACE
    $<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:$<TARGET_OBJECTS:veyra_sanitizer_defaults>>)
endif()
if(VEYRA_FUZZ)
  # Coverage for libFuzzer on every library the targets link.
  target_compile_options(veyra_options INTERFACE -fsanitize=fuzzer-no-link)
endif()
if(VEYRA_SANITIZE_THREAD)
  target_compile_options(veyra_options INTERFACE -fsanitize=thread)
  target_link_options(veyra_options INTERFACE -fsanitize=thread)
endif()
target_link_libraries(veyra_options INTERFACE Threads::Threads)

# veyra_library(NAME [DEPS targets...] [UNITY_ALONE files...])
# A library of every .cpp below the current folder (main.cpp excluded): static, or shared in the
# sanitizer builds (see VEYRA_SHARED_LIBS).
function(veyra_library name)
  cmake_parse_arguments(A "" "" "DEPS;UNITY_ALONE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
  if(srcs)
    if(VEYRA_SHARED_LIBS)
      add_library(${name} SHARED ${srcs})
    else()
      add_library(${name} STATIC ${srcs})
    endif()
    target_link_libraries(${name} PUBLIC veyra_options ${A_DEPS})
    veyra_unity_alone(${CMAKE_CURRENT_SOURCE_DIR} ${A_UNITY_ALONE})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE veyra_options ${A_DEPS})
  endif()
endfunction()

# Precompiled headers (VEYRA_PCH, on in the check build): every test program reuses one precompiled
# header of GoogleTest and the standard library headers most test files read, made once by the small
# program veyra_test_pch with the test programs' own flags; without it each batch and each file compiled
# alone reads and compiles those headers again. No header of the engine is in it: one that changed would
# rebuild every test. The headers are named by their <> names, not by a file of the tree, so that the
# precompiled header and the test objects built over it are the same, and shared by the compiler cache,
# in every checkout. The compiler cache takes such compiles only when told that a
# precompiled header is in play (sloppiness pch_defines,time_macros, and -fpch-preprocess for its
# preprocessor mode).
option(VEYRA_PCH "Compile the test programs with one precompiled header of GoogleTest and the standard library" OFF)
if(VEYRA_PCH AND CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
  set(CMAKE_CXX_COMPILER_LAUNCHER env CCACHE_SLOPPINESS=pch_defines,time_macros ${CMAKE_CXX_COMPILER_LAUNCHER})
  set(VEYRA_PCH_CCACHE ON)
endif()
function(veyra_test_pch target)
  if(NOT VEYRA_PCH)
    return()
  endif()
  if(NOT TARGET veyra_test_pch)
    add_executable(veyra_test_pch EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/cmake/test_pch_main.cpp)
    # SDL's flags (-D_REENTRANT) reach every test program through the platform library: a header
    # precompiled without them would be refused.
    target_link_libraries(veyra_test_pch PRIVATE veyra_options GTest::gtest PkgConfig::SDL2)
    veyra_test_code_options(veyra_test_pch)
    target_precompile_headers(veyra_test_pch PRIVATE
      <gtest/gtest.h> <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstdlib> <cstring>
      <filesystem> <fstream> <functional> <limits> <map> <memory> <optional> <random> <set> <sstream>
      <string> <thread> <utility> <vector>)
    if(VEYRA_PCH_CCACHE)
      target_compile_options(veyra_test_pch PRIVATE -fpch-preprocess)
    endif()
  endif()
  target_precompile_headers(${target} REUSE_FROM veyra_test_pch)
  if(VEYRA_PCH_CCACHE)
    target_compile_options(${target} PRIVATE -fpch-preprocess)
  endif()
endfunction()

# The test programs' own code compiles without optimisation in the test builds (the engine's
# libraries keep -O1, so the code under test runs as before). Optimising the expanded test macros under
# the sanitizers took well over half of a test file's compile time, and most of the build is test files.
function(veyra_test_code_options target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:Check>:-O0>)
endfunction()

# veyra_tests_in(FOLDER LIBRARY): the test executable of tests/FOLDER, when it
# has sources, linked against LIBRARY (plus anything named in
# tests/FOLDER/deps.cmake as VEYRA_EXTRA_TEST_DEPS).
function(veyra_tests_in folder lib)
  set(dir ${CMAKE_CURRENT_SOURCE_DIR}/${folder})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  set(VEYRA_EXTRA_TEST_DEPS "")
  set(VEYRA_OWN_PROCESS_SUITES "")
  set(VEYRA_SLOW_SUITES "")
  set(VEYRA_UNITY_ALONE "")
  if(EXISTS ${dir}/deps.cmake)
    include(${dir}/deps.cmake)
  endif()
  veyra_unity_alone(${dir} ${VEYRA_UNITY_ALONE})
  string(REPLACE "/" "_" stem "${folder}")
  string(REPLACE "/" ";" parts "${folder}")
  list(GET parts 0 label)
  add_executable(test_${stem} ${srcs})
  target_link_libraries(test_${stem} PRIVATE veyra_test_support ${lib} ${VEYRA_EXTRA_TEST_DEPS}
                        GTest::gmock GTest::gtest_main)
  veyra_test_code_options(test_${stem})
  veyra_test_pch(test_${stem})
  # One ctest entry and one process per suite (see gtest_suites.cmake): starting a sanitizer build's
  # program costs more than most tests do. Suites whose tests need a process each are listed in the
  # folder's deps.cmake as VEYRA_OWN_PROCESS_SUITES, with the reason; suites that take long are listed
  # as VEYRA_SLOW_SUITES, which ctest starts first.
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/test_${stem}_suites.cmake)
  # GALLIVM_PERF=nopt: Mesa's software renderer compiles each shader with LLVM, and its optimisation
  # passes were about half of what the GPU tests cost; the pictures drawn are the same without them.
  set(env "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy;GALLIVM_PERF=nopt;"
          "VEYRA_SOURCE_DIR=${PROJECT_SOURCE_DIR};VEYRA_BINARY_DIR=${PROJECT_BINARY_DIR}")
  string(REPLACE ";;" ";" env "${env}")
  file(WRITE ${include_file}.in
    "set(VEYRA_PROGRAM \"$<TARGET_FILE:test_${stem}>\")\n"
    "set(VEYRA_LIST \"${CMAKE_CURRENT_BINARY_DIR}/test_${stem}_list.txt\")\n"
    "set(VEYRA_LABEL \"${label}\")\n"
    "set(VEYRA_ENV \"${env}\")\n"
    "set(VEYRA_WORKDIR \"${CMAKE_CURRENT_BINARY_DIR}\")\n"
    "set(VEYRA_CMAKE \"${CMAKE_COMMAND}\")\n"
    "set(VEYRA_OWN_PROCESS_SUITES \"${VEYRA_OWN_PROCESS_SUITES}\")\n"
    "set(VEYRA_SLOW_SUITES \"${VEYRA_SLOW_SUITES}\")\n"
    "include(\"${PROJECT_SOURCE_DIR}/cmake/gtest_suites.cmake\")\n")
  file(GENERATE OUTPUT ${include_file} INPUT ${include_file}.in)
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# Adds every subfolder of the current folder that has a CMakeLists.txt.
function(veyra_add_subfolders)
  file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  list(SORT children)
  foreach(child ${children})
    get_filename_component(dir ${child} DIRECTORY)
    add_subdirectory(${dir})
  endforeach()
endfunction()

# veyra_tool(NAME DEPS ... [UNITY_ALONE files...]): a developer tool in tools/NAME. Every source but
# main.cpp becomes the library veyra_NAME (linked into veyra_tools, which the
# tests of tests/tools use); main.cpp becomes the program bin/NAME.
function(veyra_tool name)
  cmake_parse_arguments(A "" "" "DEPS;UNITY_ALONE" ${ARGN})
  veyra_library(veyra_${name} DEPS ${A_DEPS} UNITY_ALONE ${A_UNITY_ALONE})
  target_link_libraries(veyra_tools INTERFACE veyra_${name})
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
    add_executable(${name} main.cpp)
    target_link_libraries(${name} PRIVATE veyra_${name})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
  endif()
endfunction()

# Every test runs between two looks at the source tree's git status (cmake/source_tree_check.cmake):
# source_tree_before first, source_tree_clean after all the others, which fails when a test left a file in
# the tree. ctest adds the two to any selection of tests (-L, -R) through the fixture "source_tree", which
# each test requires: the test programs' suites in gtest_suites.cmake, the tests a folder adds itself
# through veyra_watch_tests at the end of its list.
function(veyra_watch_tests)
  get_property(tests DIRECTORY PROPERTY TESTS)
  if(tests)
    set_property(TEST ${tests} APPEND PROPERTY FIXTURES_REQUIRED source_tree)
  endif()
endfunction()

# The two looks; called once, from the top folder.
function(veyra_watch_source_tree)
  find_package(Git QUIET)
  set(check ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR} -DSTATE=${PROJECT_BINARY_DIR}/source_tree_status.txt
            -DGIT=${GIT_EXECUTABLE})
  set(script -P ${PROJECT_SOURCE_DIR}/cmake/source_tree_check.cmake)
  add_test(NAME source_tree_before COMMAND ${check} -DSTEP=before ${script})
  add_test(NAME source_tree_clean COMMAND ${check} -DSTEP=after ${script})
  set_tests_properties(source_tree_before PROPERTIES FIXTURES_SETUP source_tree LABELS tools)
  set_tests_properties(source_tree_clean PROPERTIES FIXTURES_CLEANUP source_tree LABELS tools)
endfunction()

# The target "run", what tools/run builds: the engine, the programs the samples' instructions start beside
# it (the movie player, the debugger's client) and every sample (the custom targets named sample_*), which
# bring the tools they are made with and the setup programs. No test, benchmark or fuzz replay. Called
# once, from the top folder, after every folder is added.
function(veyra_run_target)
  set(needs VeyraRun qmovplay dpclient)
  set(folders ${PROJECT_SOURCE_DIR})
  while(folders)
    list(POP_FRONT folders folder)
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    list(FILTER targets INCLUDE REGEX "(^|_)sample_")
    foreach(target ${targets})
      get_target_property(type ${target} TYPE)
      if(type STREQUAL "UTILITY")
        list(APPEND needs ${target})
      endif()
    endforeach()
    get_property(children DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${children})
  endwhile()
  add_custom_target(run)
  add_dependencies(run ${needs})
endfunction()
