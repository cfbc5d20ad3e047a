# The sample tests run the built engine on the built samples, on an X server of
# their own (tests/support's desktop; XTest is the test's only, never the engine's).
cmake_language(DEFER CALL add_dependencies test_samples VeyraRun sample_title sample_hello)
cmake_language(DEFER CALL target_compile_definitions test_samples PRIVATE
               "VEYRA_TEST_BINARY_DIR=\"${PROJECT_BINARY_DIR}\"")
cmake_language(DEFER CALL target_include_directories test_samples PRIVATE ${PROJECT_SOURCE_DIR}/samples/title)
# Each desktop test starts its own X server and engine and takes a minute or
# more under the sanitizers on a loaded machine: one ctest entry each, so they
# run side by side and none waits on the budget of the others.
set(VEYRA_OWN_PROCESS_SUITES DesktopWindow)
# Compiled alone in the unity build: helpers or fakes of the same names as a neighbour's.
set(VEYRA_UNITY_ALONE
  title_sample_test.cpp)
