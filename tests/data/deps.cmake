# The archive tests make their fixtures with the packer's writer.
list(APPEND VEYRA_EXTRA_TEST_DEPS veyra_qpapack)
