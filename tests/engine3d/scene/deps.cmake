# The resource manager of the tests reads archives made by the packer's writers;
# the engine object meets the real parts engine through a 3-D layer part.
list(APPEND VEYRA_EXTRA_TEST_DEPS veyra_qpapack veyra_parts_sprites veyra_parts_core veyra_images veyra_graphics
     veyra_data)
# The drawn scene's model comes from the model writer of tools/modelpack.
list(APPEND VEYRA_EXTRA_TEST_DEPS veyra_modelpack)
# Compiled alone in the unity build: its figure fixture shares names with the still-model scene tests'.
set(VEYRA_UNITY_ALONE
  skinned_scene_draw_test.cpp)
