# Model and motion fixtures come from the model writer of tools/modelpack.
list(APPEND VEYRA_EXTRA_TEST_DEPS veyra_modelpack)
