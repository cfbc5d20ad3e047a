set(VEYRA_EXTRA_TEST_DEPS veyra_flatpack veyra_cgconv veyra_qpapack)
# Activity definitions are written in binary form by the definition writer.
list(APPEND VEYRA_EXTRA_TEST_DEPS veyra_exwrite)
# A radio button box in an activity binds check boxes of the controls.
list(APPEND VEYRA_EXTRA_TEST_DEPS veyra_parts_controls)
