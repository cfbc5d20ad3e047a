# Particle pictures are read through a resource manager over an archive the packer's writers make.
list(APPEND VEYRA_EXTRA_TEST_DEPS veyra_qpapack ZLIB::ZLIB)
