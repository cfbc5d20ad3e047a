# The qmovplay and dpclient tests run the built programs; qmovplay's plays the
# sample movie, on an X server of its own (tests/support's desktop).
cmake_language(DEFER CALL add_dependencies test_tools qmovplay dpclient veyra_sample_movie_file)
cmake_language(DEFER CALL target_compile_definitions test_tools PRIVATE
               "VEYRA_TEST_BINARY_DIR=\"${PROJECT_BINARY_DIR}\"")
# Started first by a parallel ctest (they take long).
set(VEYRA_SLOW_SUITES QmovplayTest)
# partsgen's list reader and writers, on lists written in the tests.
list(APPEND VEYRA_EXTRA_TEST_DEPS partsgen_list)
# The DXBC writer's output is proved valid by libvkd3d-shader.
list(APPEND VEYRA_EXTRA_TEST_DEPS PkgConfig::VKD3D_SHADER)
