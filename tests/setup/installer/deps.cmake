# The end-to-end runs start the Installer program itself and install the sample medium.
cmake_language(DEFER CALL add_dependencies test_setup_installer Installer sample_setup_medium)
cmake_language(DEFER CALL target_compile_definitions test_setup_installer PRIVATE
               "VEYRA_SETUP_BIN_DIR=\"${PROJECT_BINARY_DIR}/bin\""
               "VEYRA_SETUP_MEDIUM_DIR=\"${PROJECT_BINARY_DIR}/samples/setup-medium\"")
# Started first by a parallel ctest (they take long).
set(VEYRA_SLOW_SUITES InstallSequenceTest GtkDialogTest)
