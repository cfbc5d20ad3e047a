# The resource manager of the tests reads archives made by the packer's writers.
list(APPEND VEYRA_EXTRA_TEST_DEPS veyra_qpapack veyra_images veyra_graphics veyra_data)
