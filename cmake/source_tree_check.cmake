# Run by ctest around every test (see veyra_watch_source_tree in veyra.cmake): tests write only under the
# build folder or a temporary folder, and this is what holds them to it.
#
#   cmake -DSOURCE=folder -DSTATE=file -DSTEP=before|after [-DGIT=program] -P source_tree_check.cmake
#
# "before" keeps the source folder's git status (untracked files one by one) in STATE; "after" fails,
# naming them, when the status lists a file that was not in it before: one the tests wrote, or changed.
# What the tree held before the run (a change being worked on) is not the tests' doing and passes. Where
# git is missing or the source folder is no git checkout of its own, nothing can be compared and both steps
# pass.

cmake_minimum_required(VERSION 3.21)

if(NOT GIT OR NOT EXISTS "${GIT}")
  unset(GIT)
  find_program(GIT_FOUND_ON_PATH git)
  set(GIT "${GIT_FOUND_ON_PATH}")
endif()
if(NOT GIT)
  message(STATUS "No git: the source tree is not checked.")
  return()
endif()
execute_process(COMMAND "${GIT}" -C "${SOURCE}" rev-parse --show-toplevel
                OUTPUT_VARIABLE top RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(status EQUAL 0)
  file(REAL_PATH "${top}" top)
  file(REAL_PATH "${SOURCE}" source)
endif()
if(NOT status EQUAL 0 OR NOT top STREQUAL source)
  message(STATUS "${SOURCE} is no git checkout: the source tree is not checked.")
  return()
endif()

# --no-optional-locks: the status would otherwise refresh the index, and could meet a git command the
# person working in the tree runs at the same time.
execute_process(COMMAND "${GIT}" --no-optional-locks -C "${SOURCE}" status --porcelain --untracked-files=all
                OUTPUT_VARIABLE listing RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "git status failed in ${SOURCE}: ${errors}")
endif()

if(STEP STREQUAL "before")
  file(WRITE "${STATE}" "${listing}")
  return()
endif()

set(before "")
if(EXISTS "${STATE}")
  file(READ "${STATE}" before)
endif()
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" now "${listing}")
string(REPLACE ";" "\\;" before "${before}")
string(REPLACE "\n" ";" before "${before}")
set(left "")
foreach(line IN LISTS now)
  if(NOT line STREQUAL "")
    list(FIND before "${line}" at)
    if(at EQUAL -1)
      string(APPEND left "  ${line}\n")
    endif()
  endif()
endforeach()
if(NOT left STREQUAL "")
  message(FATAL_ERROR "The tests left these in the source tree ${SOURCE} (git status; write under the build "
                      "folder or a temporary folder instead):\n${left}")
endif()
