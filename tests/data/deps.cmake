# The archive tests make their fixtures with the packer's writer, the scenario
# tests with the scenario compiler's writer and an assembled program.
list(APPEND VEYRA_EXTRA_TEST_DEPS veyra_qpapack veyra_sfcompile veyra_qcfasm)
# The scenario sample's run needs the engine program and the built sample.
cmake_language(DEFER CALL add_dependencies test_data VeyraRun sample_scenario)
cmake_language(DEFER CALL target_compile_definitions test_data PRIVATE
               "VEYRA_TEST_BINARY_DIR=\"${PROJECT_BINARY_DIR}\"")
