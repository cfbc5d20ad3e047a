# Texture nodes take their pictures through a resource manager over an archive the packer's writers make.
list(APPEND VEYRA_EXTRA_TEST_DEPS veyra_qpapack ZLIB::ZLIB)
# The pixel tests write a failing frame as PNG pictures with the converter's writer.
list(APPEND VEYRA_EXTRA_TEST_DEPS veyra_cgconv)
