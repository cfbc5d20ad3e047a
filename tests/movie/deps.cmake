list(APPEND VEYRA_EXTRA_TEST_DEPS veyra_qmovenc)
# The end-to-end tests play the sample movie through qmovplay's playback loop.
list(APPEND VEYRA_EXTRA_TEST_DEPS veyra_qmovplay veyra_sample_movie)
# Started first by a parallel ctest (they take long).
set(VEYRA_SLOW_SUITES MovieEndToEnd)
# The 8-bit sound track of the player's engine test comes from the sound tests' writers.
pkg_check_modules(MOVIE_VORBISENC REQUIRED IMPORTED_TARGET vorbisenc vorbis ogg)
list(APPEND VEYRA_EXTRA_TEST_DEPS PkgConfig::MOVIE_VORBISENC)
cmake_language(DEFER CALL target_sources test_movie PRIVATE ${PROJECT_SOURCE_DIR}/tests/sound/sound_writers.cpp)
cmake_language(DEFER CALL target_include_directories test_movie PRIVATE ${PROJECT_SOURCE_DIR}/tests/sound)
