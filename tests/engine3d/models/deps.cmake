# Model and motion fixtures come from the model writer of tools/modelpack.
list(APPEND VEYRA_EXTRA_TEST_DEPS veyra_modelpack)
# The motion slot meets the real resource manager over an archive in memory.
list(APPEND VEYRA_EXTRA_TEST_DEPS veyra_qpapack veyra_images veyra_graphics veyra_data)
# Compiled alone in the unity build: each writes its own model fixtures under the same names.
set(VEYRA_UNITY_ALONE
  mot_file_test.cpp
  motion_data_test.cpp
  pol_file_test.cpp
  skeleton_test.cpp)
