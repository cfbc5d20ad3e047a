# The end-to-end runs start the Installer program itself.
cmake_language(DEFER CALL add_dependencies test_setup_installer Installer)
cmake_language(DEFER CALL target_compile_definitions test_setup_installer PRIVATE
               "VEYRA_SETUP_BIN_DIR=\"${PROJECT_BINARY_DIR}/bin\"")
