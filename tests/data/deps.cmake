# The archive tests make their fixtures with the packer's writer, the scenario
# tests with the scenario compiler's writer and an assembled program.
list(APPEND VEYRA_EXTRA_TEST_DEPS veyra_qpapack veyra_sfcompile veyra_qcfasm)
