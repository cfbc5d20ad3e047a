# Picture fixtures are written by the converter tool's writers.
list(APPEND VEYRA_EXTRA_TEST_DEPS veyra_cgconv)
