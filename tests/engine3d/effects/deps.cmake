# Particle pictures are read through a resource manager over an archive the packer's writers make.
list(APPEND VEYRA_EXTRA_TEST_DEPS veyra_qpapack ZLIB::ZLIB)
# Compiled alone in the unity build: each builds its own effect fixtures under the same names.
set(VEYRA_UNITY_ALONE
  particle_motion_test.cpp
  particle_spawn_test.cpp
  particle_view_test.cpp)
