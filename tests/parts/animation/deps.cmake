set(VEYRA_EXTRA_TEST_DEPS veyra_flatpack veyra_cgconv veyra_qpapack)
# Activity definitions are written in binary form by the definition writer.
list(APPEND VEYRA_EXTRA_TEST_DEPS veyra_exwrite)
# A radio button box in an activity binds check boxes of the controls.
list(APPEND VEYRA_EXTRA_TEST_DEPS veyra_parts_controls)
# Compiled alone in the unity build: node and sprite builders of the same names as their neighbours'.
set(VEYRA_UNITY_ALONE
  activity_store_test.cpp
  flat_sprite_test.cpp)
