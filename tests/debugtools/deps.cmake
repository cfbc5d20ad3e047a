# Fixtures come from the assembler's debug-information writer.
list(APPEND VEYRA_EXTRA_TEST_DEPS veyra_qcfasm veyra_dpclient)
# The assembler's own run with -g is tested too.
cmake_language(DEFER CALL add_dependencies test_debugtools qcfasm)
