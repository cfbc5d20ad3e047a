# The archive tests make their fixtures with the packer's writer, the scenario
# tests with the scenario compiler's writer and an assembled program.
list(APPEND VEYRA_EXTRA_TEST_DEPS veyra_qpapack veyra_sfcompile veyra_qcfasm)
# The scenario sample's run takes the engine program of the full build; only the
# sample itself is a dependency, so the data tests build while other folders are
# in pieces.
cmake_language(DEFER CALL add_dependencies test_data sample_scenario)
cmake_language(DEFER CALL target_compile_definitions test_data PRIVATE
               "VEYRA_TEST_BINARY_DIR=\"${PROJECT_BINARY_DIR}\"")
