# Model and motion fixtures come from the model writer of tools/modelpack.
list(APPEND VEYRA_EXTRA_TEST_DEPS veyra_modelpack)
# The motion slot meets the real resource manager over an archive in memory.
list(APPEND VEYRA_EXTRA_TEST_DEPS veyra_qpapack veyra_images veyra_graphics veyra_data)
