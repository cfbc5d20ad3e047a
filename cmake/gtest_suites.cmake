# Runs when ctest reads the test list (it is included from CTestTestfile.cmake): asks a test program for
# its tests and adds one ctest entry per suite, "Suite.*", which runs the whole suite in one process.
# Suites named in VEYRA_OWN_PROCESS_SUITES get one entry and one process per test instead, "Suite.Test".
#
# Set by the include file that veyra_tests_in writes:
#   VEYRA_PROGRAM   the test program
#   VEYRA_LIST      where the program's test list is kept between runs
#   VEYRA_LABEL     the ctest label of every entry
#   VEYRA_ENV       the environment of every entry (a list)
#   VEYRA_WORKDIR   the working folder
#   VEYRA_CMAKE     the cmake program (ctest does not define CMAKE_COMMAND)
#   VEYRA_OWN_PROCESS_SUITES  suites whose tests each need a process of their own
#   VEYRA_SLOW_SUITES  suites that take long: their entries get a high COST, so a parallel ctest
#                      starts them first (on a machine that has run no test yet there are no
#                      measured costs, and a long suite started last would run alone at the end)


if(NOT EXISTS "${VEYRA_PROGRAM}")
  get_filename_component(name "${VEYRA_PROGRAM}" NAME)
  add_test("${name}_NOT_BUILT" "${VEYRA_PROGRAM}")
  return()
endif()

# The list is made again only when the program is newer than it.
if(NOT EXISTS "${VEYRA_LIST}" OR "${VEYRA_PROGRAM}" IS_NEWER_THAN "${VEYRA_LIST}")
  execute_process(
    COMMAND "${VEYRA_CMAKE}" -E env ${VEYRA_ENV} "${VEYRA_PROGRAM}" --gtest_list_tests
    WORKING_DIRECTORY "${VEYRA_WORKDIR}"
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE errors
    RESULT_VARIABLE status
    TIMEOUT 120)
  if(NOT status EQUAL 0)
    get_filename_component(name "${VEYRA_PROGRAM}" NAME)
    add_test("${name}_LIST_FAILED" "${VEYRA_PROGRAM}" --gtest_list_tests)
    set_tests_properties("${name}_LIST_FAILED" PROPERTIES LABELS "${VEYRA_LABEL}")
    message(WARNING "${VEYRA_PROGRAM} --gtest_list_tests failed (${status}): ${errors}")
    return()
  endif()
  file(WRITE "${VEYRA_LIST}" "${listing}")
else()
  file(READ "${VEYRA_LIST}" listing)
endif()

# GoogleTest lists "Suite." (with "  # TypeParam = ..." after typed suites) and then "  Test" lines
# (with "  # GetParam() = ..." after parameterised tests).
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set(tests_${suite} "")
  elseif(line MATCHES "^  ([^ ]+)( .*)?$" AND NOT suite STREQUAL "")
    list(APPEND tests_${suite} "${CMAKE_MATCH_1}")
  endif()
endforeach()

foreach(suite IN LISTS suites)
  # A parameterised suite "Prefix/Suite" shares its own-process setting with "Suite".
  string(REGEX REPLACE "^.*/" "" plain "${suite}")
  string(REGEX REPLACE "/[0-9]+$" "" plain "${plain}")
  set(entries "")
  # list(FIND) rather than IN_LIST: ctest reads this file with no policies set, and setting one here
  # would leak into the file that includes it.
  list(FIND VEYRA_OWN_PROCESS_SUITES "${plain}" plain_at)
  list(FIND VEYRA_OWN_PROCESS_SUITES "${suite}" suite_at)
  if(NOT plain_at EQUAL -1 OR NOT suite_at EQUAL -1)
    foreach(test IN LISTS tests_${suite})
      list(APPEND entries "${suite}.${test}")
    endforeach()
  else()
    list(APPEND entries "${suite}.*")
  endif()
  list(FIND VEYRA_SLOW_SUITES "${plain}" slow_plain_at)
  list(FIND VEYRA_SLOW_SUITES "${suite}" slow_suite_at)
  set(cost 0)
  if(NOT slow_plain_at EQUAL -1 OR NOT slow_suite_at EQUAL -1)
    set(cost 1000)
  endif()
  foreach(entry IN LISTS entries)
    add_test("${entry}" "${VEYRA_PROGRAM}" "--gtest_filter=${entry}")
    set_tests_properties("${entry}" PROPERTIES
      LABELS "${VEYRA_LABEL}"
      ENVIRONMENT "${VEYRA_ENV}"
      WORKING_DIRECTORY "${VEYRA_WORKDIR}"
      COST ${cost}
      # Between the two looks at the source tree (veyra_watch_tests in veyra.cmake).
      FIXTURES_REQUIRED source_tree
      # A suite's tests share the budget a single test had, several times over.
      TIMEOUT 1500)
  endforeach()
endforeach()
