set(VEYRA_FUZZ_DEPS veyra_parts_controls veyra_parts_animation veyra_parts_construction veyra_parts_sprites
    veyra_parts_core)
# The seed corpus comes from the parts engine's own writers:
#   fuzz_parts_save_seeds FOLDER
if(NOT TARGET fuzz_parts_save_seeds)
  add_executable(fuzz_parts_save_seeds ${CMAKE_CURRENT_LIST_DIR}/parts_save_seeds/main.cpp)
  target_link_libraries(fuzz_parts_save_seeds PRIVATE ${VEYRA_FUZZ_DEPS})
  set_target_properties(fuzz_parts_save_seeds PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)
endif()
