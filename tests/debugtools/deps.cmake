# Fixtures come from the assembler's debug-information writer.
list(APPEND VEYRA_EXTRA_TEST_DEPS veyra_qcfasm)
