# The flat under test reaches the flat manager through the packer's memory archive.
set(VEYRA_FUZZ_DEPS veyra_parts_animation veyra_qpapack veyra_images veyra_graphics veyra_base)
# Seeds: fuzz_flat_file_seeds FOLDER writes flats with the flat writer of tools/flatpack.
if(NOT TARGET fuzz_flat_file_seeds)
  add_executable(fuzz_flat_file_seeds ${CMAKE_CURRENT_LIST_DIR}/flat_file_seeds/main.cpp)
  target_link_libraries(fuzz_flat_file_seeds PRIVATE veyra_flatpack veyra_cgconv)
  set_target_properties(fuzz_flat_file_seeds PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)
endif()
