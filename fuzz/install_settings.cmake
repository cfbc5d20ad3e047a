set(VEYRA_FUZZ_DEPS veyra_setup_common)
# Seed corpus: the sample medium's settings and file list, as its writer made them.
set(corpus ${PROJECT_BINARY_DIR}/fuzz/install_settings_corpus)
set(medium ${PROJECT_BINARY_DIR}/samples/setup-medium/InstallSet)
add_custom_command(
  OUTPUT ${corpus}/Installer.ini ${corpus}/InstallFiles.ini
  COMMAND ${CMAKE_COMMAND} -E make_directory ${corpus}
  COMMAND ${CMAKE_COMMAND} -E copy ${medium}/Installer.ini ${medium}/InstallFiles.ini ${corpus}/
  DEPENDS sample_setup_medium
  VERBATIM)
add_custom_target(fuzz_install_settings_corpus ALL DEPENDS ${corpus}/Installer.ini ${corpus}/InstallFiles.ini)
