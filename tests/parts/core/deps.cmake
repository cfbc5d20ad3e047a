# The sound cues' tests read their sounds from an archive of the packer's; the
# input tests run through the real main window; the typed view getters are
# defined with the controls.
list(APPEND VEYRA_EXTRA_TEST_DEPS veyra_qpapack veyra_data veyra_sound veyra_mainsystem veyra_parts_controls)
# Started first by a parallel ctest (they take long).
set(VEYRA_SLOW_SUITES PartsSceneSaveTest)
