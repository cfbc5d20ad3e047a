set(VEYRA_FUZZ_DEPS veyra_images)
# The seed corpus comes from the font pack tool's writer:
#   fuzz_font_pack_seeds FOLDER
if(NOT TARGET fuzz_font_pack_seeds)
  add_executable(fuzz_font_pack_seeds ${CMAKE_CURRENT_LIST_DIR}/font_pack_seeds/main.cpp)
  target_link_libraries(fuzz_font_pack_seeds PRIVATE veyra_fontpack)
  set_target_properties(fuzz_font_pack_seeds PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)
endif()
