list(APPEND VEYRA_EXTRA_TEST_DEPS veyra_qcfasm)
