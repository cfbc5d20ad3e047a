set(VEYRA_FUZZ_DEPS veyra_sound)
# The seed corpus comes from the sound tests' own writers:
#   fuzz_sound_data_seeds FOLDER
if(NOT TARGET fuzz_sound_data_seeds)
  pkg_check_modules(VORBISENC REQUIRED IMPORTED_TARGET vorbisenc vorbis ogg)
  add_executable(fuzz_sound_data_seeds ${CMAKE_CURRENT_LIST_DIR}/sound_data_seeds/main.cpp
                                       ${PROJECT_SOURCE_DIR}/tests/sound/sound_writers.cpp)
  target_include_directories(fuzz_sound_data_seeds PRIVATE ${PROJECT_SOURCE_DIR}/tests/sound)
  target_link_libraries(fuzz_sound_data_seeds PRIVATE veyra_options PkgConfig::VORBISENC)
  set_target_properties(fuzz_sound_data_seeds PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)
endif()
