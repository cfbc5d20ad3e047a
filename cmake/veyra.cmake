# Build helpers shared by every folder of the tree.

set(CMAKE_CXX_FLAGS_CHECK "-O1 -g -fno-omit-frame-pointer" CACHE STRING "" FORCE)
set(CMAKE_C_FLAGS_CHECK "-O1 -g -fno-omit-frame-pointer" CACHE STRING "" FORCE)
set(CMAKE_EXE_LINKER_FLAGS_CHECK "" CACHE STRING "" FORCE)
set(CMAKE_SHARED_LINKER_FLAGS_CHECK "" CACHE STRING "" FORCE)

add_library(veyra_options INTERFACE)
target_compile_options(veyra_options INTERFACE
  -Wall -Wextra -ffp-contract=off
  $<$<COMPILE_LANGUAGE:CXX>:-finput-charset=UTF-8>)
target_include_directories(veyra_options INTERFACE ${PROJECT_SOURCE_DIR}/src)
if(VEYRA_SANITIZE)
  target_compile_options(veyra_options INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=undefined)
  target_link_options(veyra_options INTERFACE -fsanitize=address,undefined)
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

# veyra_library(NAME [DEPS targets...])
# A static library of every .cpp below the current folder (main.cpp excluded).
function(veyra_library name)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_link_libraries(${name} PUBLIC veyra_options ${A_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE veyra_options ${A_DEPS})
  endif()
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
  if(EXISTS ${dir}/deps.cmake)
    include(${dir}/deps.cmake)
  endif()
  string(REPLACE "/" "_" stem "${folder}")
  string(REPLACE "/" ";" parts "${folder}")
  list(GET parts 0 label)
  add_executable(test_${stem} ${srcs})
  target_link_libraries(test_${stem} PRIVATE veyra_test_support ${lib} ${VEYRA_EXTRA_TEST_DEPS}
                        GTest::gmock GTest::gtest_main)
  gtest_discover_tests(test_${stem}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${label})
  # A list handed to gtest_discover_tests' PROPERTIES is split into separate
  # properties, so only the first variable would reach the tests: the
  # environment is set on the discovered tests by an include of its own.
  set(env_file ${CMAKE_CURRENT_BINARY_DIR}/test_${stem}_environment.cmake)
  file(WRITE ${env_file}
    "if(DEFINED test_${stem}_TESTS)\n"
    "  set_tests_properties(\${test_${stem}_TESTS} PROPERTIES ENVIRONMENT \""
    "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy;"
    "VEYRA_SOURCE_DIR=${PROJECT_SOURCE_DIR};VEYRA_BINARY_DIR=${PROJECT_BINARY_DIR}\")\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${env_file})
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

# veyra_tool(NAME DEPS ...): a developer tool in tools/NAME. Every source but
# main.cpp becomes the library veyra_NAME (linked into veyra_tools, which the
# tests of tests/tools use); main.cpp becomes the program bin/NAME.
function(veyra_tool name)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  veyra_library(veyra_${name} DEPS ${A_DEPS})
  target_link_libraries(veyra_tools INTERFACE veyra_${name})
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
    add_executable(${name} main.cpp)
    target_link_libraries(${name} PRIVATE veyra_${name})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
  endif()
endfunction()
