# Models with collision meshes come from the model writer of tools/modelpack.
list(APPEND VEYRA_EXTRA_TEST_DEPS veyra_modelpack)
# Compiled alone in the unity build: helpers or fakes of the same names as a neighbour's.
set(VEYRA_UNITY_ALONE
  model_collision_test.cpp)
