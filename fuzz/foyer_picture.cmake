set(VEYRA_FUZZ_DEPS veyra_setup_foyer)
# Seed corpus: the sample medium's picture, as its writer made it.
set(corpus ${PROJECT_BINARY_DIR}/fuzz/foyer_picture_corpus)
add_custom_command(
  OUTPUT ${corpus}/Foyer.bmp
  COMMAND ${CMAKE_COMMAND} -E make_directory ${corpus}
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_BINARY_DIR}/samples/setup-medium/InstallSet/Foyer.bmp ${corpus}/
  DEPENDS sample_setup_medium
  VERBATIM)
add_custom_target(fuzz_foyer_picture_corpus ALL DEPENDS ${corpus}/Foyer.bmp)
