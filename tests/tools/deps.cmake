# The qmovplay and dpclient tests run the built programs; qmovplay's plays the
# sample movie, on an X server of its own (tests/support's desktop).
cmake_language(DEFER CALL add_dependencies test_tools qmovplay dpclient veyra_sample_movie_file)
cmake_language(DEFER CALL target_compile_definitions test_tools PRIVATE
               "VEYRA_TEST_BINARY_DIR=\"${PROJECT_BINARY_DIR}\"")
# Compiled alone in the unity build: helpers or fakes of the same names as a neighbour's.
set(VEYRA_UNITY_ALONE
  cgconv_container_test.cpp
  cgconv_test.cpp
  modelpack_test.cpp
  qmovplay_test.cpp
  sfcompile_test.cpp)
