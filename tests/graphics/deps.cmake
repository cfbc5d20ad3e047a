# The shader archive tests make their fixtures with the archive packer's writer.
list(APPEND VEYRA_EXTRA_TEST_DEPS veyra_slkpack)
