# Models with collision meshes come from the model writer of tools/modelpack.
list(APPEND VEYRA_EXTRA_TEST_DEPS veyra_modelpack)
