# The sound cues' tests read their sounds from an archive of the packer's; the
# input tests run through the real main window; the typed view getters are
# defined with the controls.
list(APPEND VEYRA_EXTRA_TEST_DEPS veyra_qpapack veyra_data veyra_sound veyra_mainsystem veyra_parts_controls)
# Compiled alone in the unity build: their fakes and the test namespace's names meet their neighbours'.
set(VEYRA_UNITY_ALONE
  gui_component_links_test.cpp
  gui_controller_stack_test.cpp
  parts_registry_test.cpp
  parts_save_data_test.cpp)
