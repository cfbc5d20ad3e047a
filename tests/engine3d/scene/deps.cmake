# The resource manager of the tests reads archives made by the packer's writers;
# the engine object meets the real parts engine through a 3-D layer part.
list(APPEND VEYRA_EXTRA_TEST_DEPS veyra_qpapack veyra_parts_sprites veyra_parts_core veyra_images veyra_graphics
     veyra_data)
# The drawn scene's model comes from the model writer of tools/modelpack.
list(APPEND VEYRA_EXTRA_TEST_DEPS veyra_modelpack)
# The effect sound test starts the real sound engine in the sound tests' game
# folder, with a sound from their writers.
pkg_check_modules(SCENE_VORBISENC REQUIRED IMPORTED_TARGET vorbisenc vorbis ogg)
list(APPEND VEYRA_EXTRA_TEST_DEPS veyra_exwrite veyra_sound PkgConfig::SCENE_VORBISENC)
cmake_language(DEFER CALL target_sources test_engine3d_scene PRIVATE
  ${PROJECT_SOURCE_DIR}/tests/sound/sound_engine_fixture.cpp ${PROJECT_SOURCE_DIR}/tests/sound/sound_writers.cpp)
cmake_language(DEFER CALL target_include_directories test_engine3d_scene PRIVATE ${PROJECT_SOURCE_DIR}/tests/sound)
