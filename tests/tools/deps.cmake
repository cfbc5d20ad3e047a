# The qmovplay and dpclient tests run the built programs; qmovplay's plays the
# sample movie, on an X server of its own when one can be started: X11 for the
# window grab.
pkg_check_modules(QMOVPLAY_X11 REQUIRED IMPORTED_TARGET x11)
list(APPEND VEYRA_EXTRA_TEST_DEPS PkgConfig::QMOVPLAY_X11)
cmake_language(DEFER CALL add_dependencies test_tools qmovplay dpclient veyra_sample_movie_file)
cmake_language(DEFER CALL target_compile_definitions test_tools PRIVATE
               "VEYRA_TEST_BINARY_DIR=\"${PROJECT_BINARY_DIR}\"")
